// The real program's audio options: --record writes the final mix, --tracks replaces the built-in song.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/AudioTestSupport.h"
#include "support/RunProgram.h"

namespace {

using testing_support::QuotedPath;
using testing_support::ReadWav;
using testing_support::RunProgram;
using testing_support::TempDir;

TEST(AudioProgram, HeadlessRunRecordsTheWholeMixToAWav) {
    TempDir dir;
    std::string out = dir.File("out.wav");
    auto result = RunProgram("--headless --seconds 30 --record " + QuotedPath(out) + " --data-dir " +
                             QuotedPath(dir.File("data")));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    auto wav = ReadWav(out);
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.channels, 2);
    // Whole blocks of 1024 frames, the last one rendered up to one block past the 30 s.
    EXPECT_GE(wav.Frames(), 30 * 48000);
    EXPECT_LE(wav.Frames(), 30 * 48000 + 2 * 1024);
    EXPECT_EQ(wav.Frames() % 1024, 0);
}

TEST(AudioProgram, RecordingThatCannotBeCreatedFailsTheRun) {
    TempDir dir;
    auto result = RunProgram("--headless --seconds 1 --record " + QuotedPath(dir.File("missing/out.wav")) +
                             " --data-dir " + QuotedPath(dir.File("data")));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("Could not create the recording"), std::string::npos) << result.output;
}

TEST(AudioProgram, TracksFolderSuppliesTheLayersSortedByName) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("layers"));
    // Constant levels tell the layers apart in the recording; the first by name is the first cat's.
    testing_support::WriteWav(dir.File("layers/b_second.wav"), std::vector<float>(2 * 24000, 0.2f));
    testing_support::WriteWav(dir.File("layers/a_first.wav"), std::vector<float>(2 * 24000, 0.3f));
    std::ofstream(dir.File("layers/notes.txt")) << "not a layer";
    std::ofstream(dir.File("script.txt")) << "0.5 drag 0 0\n";
    std::string out = dir.File("out.wav");
    auto result =
        RunProgram("--headless" + testing_support::StageOnlyConfigArgument() + " --seconds 6 --tracks " +
                   QuotedPath(dir.File("layers")) + " --script " + QuotedPath(dir.File("script.txt")) +
                   " --record " + QuotedPath(out) + " --data-dir " + QuotedPath(dir.File("data")));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Song layers: 2 from " + dir.File("layers")), std::string::npos)
        << result.output;
    auto wav = ReadWav(out);
    ASSERT_GT(wav.Frames(), 6 * 48000);
    // The pick-up and drop effects are over by 2 s; from then on only the first layer plays, with no gap at
    // any of its 0.5 s seams.
    std::int64_t start = 0;
    while (start < wav.Frames() && wav.At(start) == 0.0f) ++start;
    ASSERT_LT(start, 2 * 48000) << "nothing was heard after the drop";
    for (std::int64_t f = 2 * 48000; f < wav.Frames(); ++f) ASSERT_FLOAT_EQ(wav.At(f), 0.3f) << "frame " << f;
}

TEST(AudioProgram, TracksFolderWithoutAudioIsReportedAndTheRunGoesOn) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("nothing"));
    auto result = RunProgram("--headless --seconds 1 --tracks " + QuotedPath(dir.File("nothing")) +
                             " --data-dir " + QuotedPath(dir.File("data")));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("No audio files for the song's layers in " + dir.File("nothing")),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Nenhuma faixa configurada no MusicManager!"), std::string::npos)
        << result.output;
}

}  // namespace
