// Recording the jam: a scripted run records from R to R, and the file holds exactly the span of the mix the
// run's own --record heard (bit for bit in WAV and FLAC, within the codec's error in MP3 and Ogg Vorbis); a
// recording that can write no more stops by itself with a file that plays.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "platform/audio/SoundFileRecorder.h"
#include "support/AudioTestSupport.h"
#include "support/EngineFixture.h"
#include "support/RunProgram.h"

namespace {

using testing_support::QuotedPath;
using testing_support::RunProgram;

constexpr const char* kJamScript =
    "11 key r\n11.2 drag 0 1\n12 drag 3 3\n13.5 tap 1\n18 key m\n19 key m\n25 key r\n";

struct Jam {
    std::string path;
    std::int64_t startFrame = -1;
};

Jam FindJam(const std::string& output) {
    std::smatch found;
    Jam jam;
    if (std::regex_search(output, found, std::regex("Recording the jam to (.+) from audio frame (\\d+)"))) {
        jam.path = found[1];
        jam.startFrame = std::stoll(found[2]);
    }
    return jam;
}

TEST(JamRecordTest, TheJamIsTheSpanOfTheRunsOwnRecordingFromRToR) {
    struct Row {
        const char* format;      // scene.jamFormat
        const char* recordName;  // --record of the same run
        double maxErrorDb;       // error against the recording, relative to its level; none: bit for bit
    } rows[] = {
        {"wav", "run.wav", -INFINITY},
        {"flac", "run.flac", -INFINITY},
        {"mp3", "run.wav", -20},
        {"ogg", "run.wav", -20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        testing_support::TempDir dir;
        std::ofstream(dir.File("config.json"))
            << R"({"scene": {"disableAllAds": true, "enableLoadingScreen": false, "jamFormat": ")"
            << row.format << "\"}}";
        std::ofstream(dir.File("script.txt")) << kJamScript;
        auto run =
            RunProgram("--headless --seconds 26 --script " + QuotedPath(dir.File("script.txt")) +
                       " --record " + QuotedPath(dir.File(row.recordName)) + " --config " +
                       QuotedPath(dir.File("config.json")) + " --data-dir " + QuotedPath(dir.File("data")));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Jam jam = FindJam(run.output);
        ASSERT_GE(jam.startFrame, 0) << run.output;
        EXPECT_NE(jam.path.find("/Music/Cat Stage/jam-"), std::string::npos) << jam.path;
        EXPECT_TRUE(jam.path.ends_with(std::string(".") + row.format)) << jam.path;
        EXPECT_NE(run.output.find("Jam recorded to " + jam.path + ": 0:14"), std::string::npos) << run.output;

        auto heard = testing_support::ReadWav(jam.path);
        auto whole = testing_support::ReadWav(dir.File(row.recordName));
        ASSERT_EQ(heard.channels, 2);
        EXPECT_NEAR(static_cast<double>(heard.Frames()), 14.0 * 48000, 1024) << "14 s, to a block";
        ASSERT_LE(jam.startFrame + heard.Frames(), whole.Frames());
        const float* span = whole.samples.data() + jam.startFrame * 2;
        const size_t count = heard.samples.size();
        if (std::isinf(row.maxErrorDb)) {
            size_t differ = 0;
            for (size_t i = 0; i < count; ++i) differ += heard.samples[i] != span[i];
            EXPECT_EQ(differ, 0u) << "samples that differ from the recording";
        } else {
            double error = 0, level = 0;
            for (size_t i = 0; i < count; ++i) {
                double d = static_cast<double>(heard.samples[i]) - span[i];
                error += d * d;
                level += static_cast<double>(span[i]) * span[i];
            }
            ASSERT_GT(level, 0);
            double errorDb = 10 * std::log10(error / level);
            std::printf("%s: error %.1f dB below the recording\n", row.format, -errorDb);
            EXPECT_LT(errorDb, row.maxErrorDb);
        }
    }
}

// A size limit makes a write fail as a full disk does: the jam stops by itself and says why, and what was
// recorded plays.
TEST(JamRecordTest, AJamThatCanWriteNoMoreStopsWithAFileThatPlays) {
    testing_support::TempDir dir;
    std::ofstream(dir.File("config.json"))
        << R"({"scene": {"disableAllAds": true, "enableLoadingScreen": false, "jamFormat": "flac"}})";
    std::ofstream(dir.File("script.txt")) << "1 key r\n1.2 drag 0 1\n1.4 drag 2 2\n";
    auto run = testing_support::RunProgramAfter(
        "ulimit -f 256; ", "--headless --seconds 12 --script " + QuotedPath(dir.File("script.txt")) +
                               " --config " + QuotedPath(dir.File("config.json")) + " --data-dir " +
                               QuotedPath(dir.File("data")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Jam jam = FindJam(run.output);
    ASSERT_FALSE(jam.path.empty()) << run.output;
    EXPECT_NE(run.output.find("The recording " + jam.path +
                              " stopped: the file reached the largest size this system allows"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("(stopped by a write failure)"), std::string::npos) << run.output;
    auto heard = testing_support::ReadWav(jam.path);
    EXPECT_GT(heard.Frames(), 48000) << "the recording up to the limit plays";
    EXPECT_LT(heard.Frames(), 10 * 48000) << "it stopped at the limit";
}

}  // namespace

namespace {

// The program ending mid-jam (here the run's time is up, as a quit or a signal ends it) finishes the file.
TEST(JamRecordTest, AJamUnderWayWhenTheProgramEndsIsSavedWhole) {
    testing_support::TempDir dir;
    std::ofstream(dir.File("config.json"))
        << R"({"scene": {"disableAllAds": true, "enableLoadingScreen": false, "jamFormat": "mp3"}})";
    std::ofstream(dir.File("script.txt")) << "1 key r\n1.2 drag 4 0\n";
    auto run =
        RunProgram("--headless --seconds 4 --script " + QuotedPath(dir.File("script.txt")) + " --config " +
                   QuotedPath(dir.File("config.json")) + " --data-dir " + QuotedPath(dir.File("data")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Jam jam = FindJam(run.output);
    ASSERT_FALSE(jam.path.empty()) << run.output;
    EXPECT_NE(run.output.find("Jam recorded to " + jam.path + ": 0:03"), std::string::npos) << run.output;
    auto heard = testing_support::ReadWav(jam.path);
    EXPECT_NEAR(static_cast<double>(heard.Frames()), 3.0 * 48000, 1024 + 1152)
        << "to a block and an MP3 frame";
}

}  // namespace
