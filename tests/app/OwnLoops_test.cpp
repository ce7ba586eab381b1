// The player's own loops dropped on the window (or named by the script verb "drop"): a folder of three loops
// becomes a three-layer song on its own grid with a palette of three cats; a drop that cannot be used leaves
// the song that plays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/SongChoice.h"
#include "platform/input/FileDrops.h"
#include "platform/ui/UiText.h"
#include "stage/StageFixture.h"
#include "support/AudioTestSupport.h"
#include "support/RunProgram.h"

namespace {

// At 48000 frames a second this is 192000 frames. At the 90 BPM that song.json sets, 4 s is 4 * 90
// / 60 = 6 beats.
constexpr int kLoopFrames = 4 * 48000;

// A 4 s loop of a sine at `hz`.
void WriteLoop(const std::filesystem::path& path, double hz) {
    // Two floats per frame, left then right: frame i fills 2i and 2i + 1 with the same value. The
    // pitches used here fit whole cycles into 4 s (110 Hz gives 440), so the end of a loop meets
    // its start without a jump, and three loops at 0.2 sum to at most 0.6.
    std::vector<float> samples(static_cast<size_t>(kLoopFrames) * 2);
    for (int i = 0; i < kLoopFrames; ++i)
        samples[2 * static_cast<size_t>(i)] = samples[2 * static_cast<size_t>(i) + 1] =
            static_cast<float>(0.2 * std::sin(2 * M_PI * hz * i / 48000));
    testing_support::WriteWav(path.string(), samples);
}

class OwnLoopsTest : public testing_support::StageFixture {
  protected:
    // The loops are written out of name order so that sorting shows, notes.txt is there to be
    // passed over, and song.json names just b_keys.wav, so the other two must fall back on their
    // file names.
    std::filesystem::path MakeLoops() {
        auto folder = dataDir / "my loops";
        std::filesystem::create_directories(folder);
        WriteLoop(folder / "c_pad.wav", 330);
        WriteLoop(folder / "a_bass.wav", 110);
        WriteLoop(folder / "b_keys.wav", 220);
        std::ofstream(folder / "notes.txt") << "not a loop";
        std::ofstream(folder / "song.json")
            << R"({"tempoBpm": 90, "layers": [{"file": "b_keys.wav", "instrument": "Keys"}]})";
        return folder;
    }
    bool ToastShown(const std::string& text) {
        for (auto* label : engine->FindAll<platform::UiText>())
            if (label->text == text && label->Object().IsActiveInHierarchy()) return true;
        return false;
    }
};

TEST_F(OwnLoopsTest, AFolderOfThreeLoopsDroppedOnTheWindowIsAThreeLayerSongOnItsGrid) {
    // Puts a cat on stage in the first song, so that the clearing checked below has something to
    // clear.
    Drag(0, 0);
    auto folder = MakeLoops();
    engine->GetServices().Get<platform::FileDrops>()->Begin();
    // The folder goes in as one path, between Begin and Complete; finding the loops inside it is
    // left to the program.
    engine->GetServices().Get<platform::FileDrops>()->Add(folder.string());
    engine->GetServices().Get<platform::FileDrops>()->Complete();
    StepFrames(2);
    EXPECT_TRUE(ToastShown("3 layers at 90 BPM"));
    EXPECT_TRUE(control->PlacedCats().Empty()) << "the stage is cleared first";
    ASSERT_EQ(control->draggableImages.size(), 3u);
    // The manager is fetched again after the drop, because `music` still points to the one from
    // before it.
    MusicManager* loops = control->musicManager.Get();
    ASSERT_NE(loops, music);
    ASSERT_EQ(loops->tracks.size(), 3u);
    EXPECT_NE(loops->tracks[0]->Object().name.find("a_bass"), std::string::npos) << "sorted by name";
    // The tiles are named after the files, or song.json's instruments.
    std::vector<std::string> labels;
    // Labels of the palette that was replaced can still be found while they wait to be destroyed,
    // so those marked are left out.
    for (auto* label : engine->FindAll<platform::UiText>())
        if (label->Object().name.rfind("Palette Label", 0) == 0 && !label->Object().IsMarkedForDestroy())
            labels.push_back(label->text);
    EXPECT_EQ(labels, (std::vector<std::string>{"a_bass", "Keys", "c_pad"}));

    // The first number picks the cat and so the loop: 2 is c_pad, whose track 2 is checked for
    // full volume at the end.
    Drag(2, 1);
    StepSeconds(0.2);
    EXPECT_DOUBLE_EQ(loops->TrackDuration(), 4.0);
    double first = loops->ScheduledStartTime();
    StepSeconds(9);
    // After 9 more seconds two whole passes of 4 s have gone by and a third is under way, so the
    // start has moved by exactly 8 s.
    EXPECT_DOUBLE_EQ(loops->ScheduledStartTime(), first + 8) << "passes on the 4 s grid";
    EXPECT_EQ(loops->tracks[2]->volume, 1);
}

TEST_F(OwnLoopsTest, ADropThatCannotBeUsedLeavesTheSongAndSaysWhy) {
    // One cat is placed beforehand, so a drop that wrongly cleared the stage or muted its track
    // would show in the checks of both rows.
    Drag(1, 2);
    auto empty = dataDir / "nothing here";
    std::filesystem::create_directories(empty);
    std::ofstream(empty / "readme.txt") << "hi";
    // The name ends in .wav but the content is not audio, so this file is refused with the message
    // about the loop itself, not the one about finding no audio files.
    std::ofstream(dataDir / "broken.wav") << "not a wav";
    struct Row {
        std::vector<std::string> paths;
        std::string why;
    } rows[] = {
        {{empty.string()}, "No audio files there to play (WAV, FLAC, Ogg or AIFF)"},
        {{(dataDir / "broken.wav").string()}, "The loop broken.wav cannot be used"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Gives the previous row's message time to go before the next one is looked for.
        StepSeconds(2.5);
        EXPECT_FALSE(DropOwnLoops(*engine, row.paths));
        StepFrames(1);
        EXPECT_TRUE(ToastShown(row.why));
        EXPECT_EQ(control->musicManager.Get(), music) << "the song is the one that played";
        ASSERT_EQ(control->PlacedCats().Size(), 1u) << "the stage is as it was";
        EXPECT_EQ(music->tracks[1]->volume, 1);
    }
}

// The script verb, and the settings' way back: a headless run drops the folder and places its cats.
TEST_F(OwnLoopsTest, TheDropVerbPlaysTheLoops) {
    auto folder = MakeLoops();
    // Script arguments are split at spaces: the folder gets a name without one.
    std::ofstream(dataDir.File("script.txt")) << "1 drop " << (dataDir / "loops").string() << "\n"
                                              << "1.5 drag 0 0\n1.7 drag 2 1\n";
    // The script holds just the text of the new path, so the folder can be renamed after the
    // script is written, as long as that happens before the program runs.
    std::filesystem::rename(folder, dataDir / "loops");
    auto run =
        testing_support::RunProgram("--headless --seconds 3 --script '" + dataDir.File("script.txt") +
                                    "' --export '" + dataDir.File("own.wav") + "' --data-dir '" +
                                    dataDir.File("data") + "'" + testing_support::StageOnlyConfigArgument());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Own loops: 3 layers at 90 BPM"), std::string::npos) << run.output;
    // No --passes is given, so one pass is exported, and its 4 s show that the dropped loops were
    // exported and not the 16 s song.
    EXPECT_NE(run.output.find("Mix exported to " + dataDir.File("own.wav") + ": 2 cats, 1 pass, 4 s"),
              std::string::npos)
        << run.output;
}

}  // namespace
