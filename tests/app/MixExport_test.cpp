// Exporting the mix: the cats on stage as whole passes, bit for bit what the live mix plays of them, in a
// file whose end runs into its start as the live loop runs into its next pass; and --export in a headless
// run, from the cats on stage at its end.
#include "app/MixExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

#include "app/StageQueries.h"
#include "app/ZorvikonScene.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/KeyInput.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "stage/StageFixture.h"
#include "support/AudioTestSupport.h"
#include "support/RunProgram.h"

namespace {

using platform::Key;

class MixExportTest : public testing_support::StageFixture {
  protected:
    AppOptions Options() override {
        AppOptions options = StageFixture::Options();
        options.screenshotFile = dataDir.File("unused.png");  // a renderer, for the pictures
        return options;
    }
    platform::AudioSystem& Audio() { return *engine->GetServices().Get<platform::AudioSystem>(); }
    // Steps two frames after the key goes in, so a caller can press several keys in a row without
    // them sharing a frame.
    void Press(Key key) {
        engine->GetServices().Get<platform::KeyInput>()->Press(key);
        StepFrames(2);
    }
};

// Compares the export with a live recording by frame number. Passes count from 0 at `first`, so
// frame f of pass p sits at first + p * pass + f on the audio clock, and at that number less
// recordFrom in live.wav. The two exported passes are held against live passes 1 and 2.
TEST_F(MixExportTest, TwoPassesAreBitIdenticalToTheLiveLoopAndJoinSampleExactly) {
    std::string live = dataDir.File("live.wav");
    // The clock is read right before recording starts, with no frames stepped in between, so it is
    // the clock position of sample 0 in live.wav. A step between the two lines would shift the
    // comparisons below.
    std::int64_t recordFrom = Audio().ClockFrames();
    ASSERT_TRUE(Audio().StartRecording(live));
    Press(Key::Digit1);
    Press(Key::Digit3);
    Press(Key::Digit6);
    ASSERT_TRUE(StepUntil([&] { return music->IsMusicPlaying(); }));
    // The start time is in seconds as a double. Rounding keeps a product that falls a hair under a
    // whole frame from being cut to the frame before, which would put the comparison one sample
    // off.
    const std::int64_t first = std::llround(music->ScheduledStartTime() * platform::kMixRate);
    const std::int64_t pass = 16 * platform::kMixRate;
    // Through pass 3's first second: passes 1 and 2 are steady, pass 3 follows pass 2.
    ASSERT_TRUE(StepUntil([&] { return Audio().ClockFrames() > first + 3 * pass + platform::kMixRate; }));
    ASSERT_TRUE(Audio().StopRecording());

    std::string exported = dataDir.File("export.wav");
    ASSERT_TRUE(ExportStageMix(*engine, exported, 2));
    EXPECT_TRUE(
        log.Contains(platform::LogLevel::Info, "Mix exported to " + exported + ": 3 cats, 2 passes, 32 s"));
    auto mix = testing_support::ReadWav(exported);
    auto heard = testing_support::ReadWav(live);
    ASSERT_EQ(mix.channels, 2);
    // The exact length shows that nothing is added after the last pass, and it keeps the indexing
    // below inside the file.
    ASSERT_EQ(mix.Frames(), 2 * pass);

    // Pass 1 and 2 as they played, sample for sample.
    std::int64_t differing = 0;
    float peak = 0;
    for (std::int64_t f = 0; f < 2 * pass; ++f)
        for (int c = 0; c < 2; ++c) {
            // The peak is gathered so that two silent files, which would also match sample for
            // sample, fail the check after the loop.
            peak = std::max(peak, std::abs(mix.At(f, c)));
            if (mix.At(f, c) != heard.At(first + pass + f - recordFrom, c)) ++differing;
        }
    EXPECT_EQ(differing, 0) << "the export is what plays";
    EXPECT_GT(peak, 0.1f);

    // Played twice, the file's end runs into its start exactly as pass 2 ran into pass 3.
    std::int64_t joinDiffering = 0;
    // Walks 4096 frames either side of the join. For f = -1, inFile is 2 * pass - 1, the file's
    // last frame; for f = 0 it wraps to 0, the first. Adding 2 * pass before the remainder keeps
    // the operand positive, since % of a negative number is negative in C++. The live side reaches
    // 4095 frames into pass 3, within the extra second recorded.
    for (std::int64_t f = -4096; f < 4096; ++f) {
        std::int64_t inFile = (f + 2 * pass) % (2 * pass);
        for (int c = 0; c < 2; ++c)
            if (mix.At(inFile, c) != heard.At(first + 3 * pass + f - recordFrom, c)) ++joinDiffering;
    }
    std::printf(
        "export of 3 cats, 2 passes: peak %.2f dBFS, %lld samples differ from the live mix, %lld at the "
        "loop join\n",
        20 * std::log10(peak), static_cast<long long>(differing), static_cast<long long>(joinDiffering));
    EXPECT_EQ(joinDiffering, 0);
}

TEST_F(MixExportTest, NothingOnStageIsRefused) {
    EXPECT_FALSE(ExportStageMix(*engine, dataDir.File("empty.wav"), 1));
    EXPECT_TRUE(
        log.Contains(platform::LogLevel::Error,
                     "No cat is on stage, so there is no mix to export to " + dataDir.File("empty.wav")));
    // A refused export must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dataDir.File("empty.wav")));
}

TEST_F(MixExportTest, TheControlSavesToTheMusicFolderAndSaysWhere) {
    // A home of the test's own whose music folder is renamed, as a localised desktop has it.
    std::string home = dataDir.File("home");
    std::filesystem::create_directories(home + "/.config");
    std::ofstream(home + "/.config/user-dirs.dirs")
        << "# written by the desktop\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    // The test's own home and config folder while it runs, the real ones back after.
    struct SavedVariable {
        const char* name;
        // An empty optional means the variable was not set, which differs from set to an empty
        // string, so the destructor can unset it again. The text is copied because a later setenv
        // may invalidate what getenv returned.
        std::optional<std::string> value;
        explicit SavedVariable(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) value = v;
        }
        // Being a destructor, this also runs when a failed ASSERT returns from the test early, so
        // later tests in the process get the real folders back.
        ~SavedVariable() { value ? setenv(name, value->c_str(), 1) : unsetenv(name); }
    } savedHome("HOME"), savedConfig("XDG_CONFIG_HOME");
    setenv("HOME", home.c_str(), 1);
    // With this unset, the configuration folder defaults to $HOME/.config, where user-dirs.dirs
    // was just written.
    unsetenv("XDG_CONFIG_HOME");
    auto center = [&](const char* name) {
        platform::SceneObject* object = engine->FindByName(name);
        platform::ScreenRect rect;
        EXPECT_TRUE(object && platform::ScreenRectOf(*object, platform::FindCanvas(*object)->Camera(), rect));
        return rect.Center();
    };
    // Matches the start of the text, because the saved message ends in a file name that changes
    // with the time. Labels that hold the text but are inactive do not count.
    auto toastShown = [&](const std::string& start) {
        for (auto* text : engine->FindAll<platform::UiText>())
            if (text->text.rfind(start, 0) == 0 && text->Object().IsActiveInHierarchy()) return true;
        return false;
    };
    // The first tap comes with the stage still empty and must bring the refusal message; the
    // second, with two cats placed, must save.
    Tap(center(kExportButtonName));
    StepFrames(2);
    EXPECT_TRUE(toastShown("Put a cat on stage to save its mix"));

    Press(Key::Digit2);
    Press(Key::Digit7);
    StepSeconds(2.5);  // the first toast is gone
    Tap(center(kExportButtonName));
    StepFrames(2);
    EXPECT_TRUE(toastShown("Mix saved to ~/Musik/\u2026/mix-")) << "the folder's start and the file name";
    ASSERT_TRUE(SaveScreenshot(*engine, dataDir.File("toast.png")));
    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/Musik/Cat Stage"))
        saved.push_back(entry.path());
    // One file after two taps: the refused one wrote nothing here.
    ASSERT_EQ(saved.size(), 1u);
    std::string name = saved[0].filename().string();
    // The digits depend on the clock, so the length of the name is compared instead: 23
    // characters.
    EXPECT_EQ(name.size(), std::string("mix-20261223-194800.wav").size()) << name;
    EXPECT_EQ(testing_support::ReadWav(saved[0].string()).Frames(), kControlExportPasses * 16 * 48000);
    if (const char* keep = std::getenv("CATSTAGE_KEEP_PICTURES"))
        std::filesystem::copy_file(dataDir.File("toast.png"), std::string(keep) + "/export-toast.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

// Key 4 is pressed twice, at 1 s and 2 s, and the second press takes that cat off again, leaving
// those of keys 2 and 5. The length comes from the passes and not the run: 3 passes of 16 s make
// 48 s, though the run lasts 3 s.
TEST_F(MixExportTest, HeadlessExportWritesTheCatsOnStageAtTheEndOfTheRun) {
    std::ofstream(dataDir.File("script.txt")) << "0.5 key 2\n1 key 4\n1.5 key 5\n2 key 4\n";
    std::string out = dataDir.File("mix.wav");
    auto result = testing_support::RunProgram(
        "--headless --seconds 3 --export '" + out + "' --passes 3 --script '" + dataDir.File("script.txt") +
        "' --data-dir '" + dataDir.File("data") + "'" + testing_support::StageOnlyConfigArgument());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Mix exported to " + out + ": 2 cats, 3 passes, 48 s"), std::string::npos)
        << "cat 4 went home again\n"
        << result.output;
    EXPECT_EQ(testing_support::ReadWav(out).Frames(), 3 * 16 * 48000);

    auto empty = testing_support::RunProgram("--headless --seconds 1 --export '" + dataDir.File("none.wav") +
                                             "' --data-dir '" + dataDir.File("data") + "'" +
                                             testing_support::StageOnlyConfigArgument());
    // An empty stage is found out at the end of a run and exits with 1, while the bad arguments
    // below exit with 2, so a calling script can tell them apart.
    EXPECT_EQ(empty.exitCode, 1) << empty.output;
    for (const char* bad : {"--passes 0", "--passes 101", "--passes x", "--export ''"}) {
        auto refused =
            testing_support::RunProgram(std::string("--headless --seconds 1 --export a.wav ") + bad);
        EXPECT_EQ(refused.exitCode, 2) << bad << "\n" << refused.output;
    }
}

}  // namespace
