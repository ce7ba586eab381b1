// The stage's keys and the toggles, in the real scene: number keys place and send home, Space clears, M
// mutes, Ctrl+Q quits; the music button silences the song through its bus, and no toggle outlives its run.
#include <gtest/gtest.h>

#include "app/SoundSetup.h"
#include "audio/AudioManager.h"
#include "platform/anim/AnimationController.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/KeyInput.h"
#include "platform/services/Preferences.h"
#include "stage/StageFixture.h"

namespace {

using platform::Key;

// Presses keys and taps the toggle buttons in the full scene, then compares the placed cats, the
// volumes and the buttons' states. Press reaches the key service directly and steps two frames so
// that the effect shows. Stage turns the control's record of placed cats into one palette index
// per position, which lets a whole arrangement be compared at once. One test replaces the engine
// and calls Build to start the scene anew; after that, results come from fresh lookups.
class StageKeysTest : public testing_support::StageFixture {
  protected:
    void Press(Key key, bool ctrl = false) {
        engine->GetServices().Get<platform::KeyInput>()->Press(key, ctrl);
        StepFrames(2);
    }
    // Palette index on each position, -1 for none.
    std::vector<int> Stage() {
        std::vector<int> cats;
        for (int j = 0; j < 5; ++j) {
            const int* placed = control->PlacedCats().Find(Position(j));
            // Find gives a pointer, so palette index 0 on a position is told apart from no cat at
            // all.
            cats.push_back(placed ? *placed : -1);
        }
        return cats;
    }
    bool ButtonOn(const char* name) {
        auto* object = engine->FindByName(name);
        return object && object->GetComponent<platform::AnimationController>()->GetBool("on");
    }
    platform::AudioSystem& Audio() { return *engine->GetServices().Get<platform::AudioSystem>(); }
    // Repeats the base setup on a replaced engine but leaves control and music untouched. They
    // still point into the old scene, so code after this must look things up through the engine.
    void Build() {
        AppOptions options = Options();
        ASSERT_TRUE(InstallAudio(*engine, options));
        ASSERT_TRUE(InstallDisplay(*engine, options));
        RegisterZorvikonScene(*engine, options);
        ASSERT_TRUE(engine->LoadScene(kMainSceneName));
        StepFrames(2);
    }
};

TEST_F(StageKeysTest, NumberKeysPlaceOnTheFirstFreePositionOrSendHomeSpaceResetsCtrlQQuits) {
    Press(Key::Digit1);
    // Digit n stands for palette index n - 1, so key 3 puts index 2 on the second position.
    Press(Key::Digit3);
    EXPECT_EQ(Stage(), (std::vector<int>{0, 2, -1, -1, -1}));
    EXPECT_TRUE(log.Contains(platform::LogLevel::Info, "Imagem colocada em: Position 2")) << "as a drop";
    EXPECT_EQ(Palette(2).color.a, 0.05f);
    EXPECT_EQ(music->ActiveCats(), 2);

    Press(Key::Digit1);
    EXPECT_EQ(Stage(), (std::vector<int>{-1, 2, -1, -1, -1})) << "a placed cat goes home";
    EXPECT_EQ(ShownOn(0), std::vector<std::string>{"CAT0_Idle"});
    EXPECT_EQ(Palette(0).color.a, 1.0f);

    // Position 0 was freed, so key 2 fills it; keys 4, 5 and 6 take positions 2 to 4, and key 7
    // already finds the stage full.
    for (Key key : {Key::Digit2, Key::Digit4, Key::Digit5, Key::Digit6, Key::Digit7}) Press(key);
    EXPECT_EQ(Stage(), (std::vector<int>{1, 2, 3, 4, 5}));
    Press(Key::Digit8);
    EXPECT_EQ(Stage(), (std::vector<int>{1, 2, 3, 4, 5})) << "a full stage takes no more";
    EXPECT_EQ(Palette(7).color.a, 1.0f);

    Press(Key::Space);
    EXPECT_EQ(Stage(), (std::vector<int>{-1, -1, -1, -1, -1}));
    EXPECT_FALSE(music->IsMusicPlaying());

    auto* sound = AudioManager::instance.Get();
    ASSERT_NE(sound, nullptr);
    Press(Key::M);
    EXPECT_TRUE(sound->mute);
    EXPECT_EQ(Audio().MasterVolume(), 0.0f);
    EXPECT_FALSE(ButtonOn(kSoundToggleName));

    EXPECT_FALSE(engine->QuitRequested());
    Press(Key::Q);
    EXPECT_FALSE(engine->QuitRequested()) << "Q alone is not quit";
    Press(Key::Q, true);
    EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(StageKeysTest, MusicButtonSilencesTheSongBusAndEveryStartBeginsWithSoundAndSongOn) {
    platform::Vec2 musicButton;
    ASSERT_TRUE(MusicToggleCenter(*engine, musicButton));
    Tap(musicButton);
    // The song is silenced on its own bus, not by the master volume, so the M key below is a
    // separate switch.
    EXPECT_EQ(Audio().BusVolume(platform::MixBus::Song), 0.0f);
    EXPECT_EQ(Audio().BusVolume(platform::MixBus::Sound), 1.0f) << "the sound service still plays";
    EXPECT_FALSE(ButtonOn(kMusicToggleName));
    Press(Key::M);
    EXPECT_EQ(Audio().MasterVolume(), 0.0f);
    auto* preferences = engine->GetServices().Get<platform::Preferences>();
    EXPECT_FALSE(preferences->HasKey("stageSoundOn"));
    EXPECT_FALSE(preferences->HasKey("stageSongOn"));

    // Both off when the run ends, and both stored off by an earlier version: the next start ignores that.
    preferences->SetInt("stageSoundOn", 0);
    preferences->SetInt("stageSongOn", 0);
    ResetEngine();
    log.Clear();
    Build();
    EXPECT_EQ(Audio().BusVolume(platform::MixBus::Song), 1.0f);
    EXPECT_EQ(Audio().MasterVolume(), 1.0f);
    EXPECT_FALSE(AudioManager::instance->mute);
    EXPECT_TRUE(ButtonOn(kMusicToggleName));
    EXPECT_TRUE(ButtonOn(kSoundToggleName));
    // The log was cleared before Build, so this covers the whole second start.
    for (const auto& line : log.Lines())
        EXPECT_TRUE(line.level != platform::LogLevel::Warning && line.level != platform::LogLevel::Error)
            << "an old key is no error: " << line.text;
}

}  // namespace
