// The sound service in the real scene, driven by real pointer events: the two toggle buttons and what they
// show, the click each of the shell's buttons plays through its sound trigger, and the silence of the stage.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ConfigFile.h"
#include "app/SoundSetup.h"
#include "app/ZorvikonScene.h"
#include "app/scene/Ads.h"
#include "app/scene/Shell.h"
#include "audio/AudioManager.h"
#include "platform/anim/AnimationController.h"
#include "platform/audio/AudioSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "stage/StageFixture.h"
#include "support/AudioTestSupport.h"

using platform::Vec2;
using Names = std::vector<std::string>;

namespace {

// The helpers look up the manager and the buttons on every call instead of storing them, so each
// check reads the scene's current state.
class SoundControlsTest : public testing_support::StageFixture {
  protected:
    // The shell's panels come with a configuration; the stage alone, so nothing comes over it.
    void SetUp() override {
        // The configuration is put into the services before the base set-up runs, so it is already
        // there for whatever that set-up builds. If parsing fails, the assertion leaves SetUp
        // before the empty result is dereferenced, and the test body is not run.
        auto config = ParseConfigText(R"({"scene": {"disableAllAds": true, "enableLoadingScreen": false}})",
                                      "sound.json");
        ASSERT_TRUE(config);
        engine->GetServices().Set(std::make_shared<AppConfig>(std::move(*config)));
        StageFixture::SetUp();
    }
    AudioManager& Sound() { return *AudioManager::instance; }
    platform::SceneObject& Toggle(const char* name) { return *engine->FindByName(name); }
    bool ShowsOn(const char* name) {
        // The false is what comes back when the parameter was never set, so a true result proves
        // that something did switch the button on.
        return Toggle(name).GetComponent<platform::AnimationController>()->GetBool("on", false);
    }
    std::string Sprite(const char* name) { return Toggle(name).GetComponent<platform::UiImage>()->sprite; }
    Vec2 SoundToggleAt() {
        Vec2 point;
        // A fatal assertion cannot be used in a function that returns a value, so a failed lookup
        // is recorded here and the test goes on with the point as it stands.
        EXPECT_TRUE(SoundToggleCenter(*engine, point));
        return point;
    }
    Vec2 MusicToggleAt() {
        Vec2 point;
        EXPECT_TRUE(MusicToggleCenter(*engine, point));
        return point;
    }
    // Names of the sounds that `action` started on the pool's voices, after earlier ones have ended.
    Names Started(const std::function<void()>& action) {
        StepSeconds(1);
        action();
        Names names;
        for (const auto& voice : Sound().audioSourcePool) {
            // Free voices stay in the pool, so its size says nothing about what is playing; only
            // an enabled voice that is playing counts as a started sound.
            if (!voice || !voice->IsEnabled() || !voice->IsPlaying()) continue;
            // The name is found by comparing clips. A voice whose clip matches no entry is listed
            // as "?", so an unexpected sound makes the comparison fail instead of going unnoticed.
            std::string name = "?";
            for (const AudioFile& file : Sound().audioFiles)
                if (file.audioClip == voice->clip) name = file.audioName;
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(SoundControlsTest, TheServiceHoldsTheClick) {
    Names names;
    for (const AudioFile& file : Sound().audioFiles) {
        names.push_back(file.audioName);
        EXPECT_TRUE(file.audioClip) << file.audioName;
        EXPECT_GT(file.volume, 0) << file.audioName;
        // Started relies on this: a looping click would still be playing after its one-second wait
        // and would be counted again for the next action.
        EXPECT_FALSE(file.isLooping) << file.audioName;
    }
    EXPECT_EQ(names, (Names{"click"}));
    EXPECT_EQ(Sound().audioSourcePool.size(), 10u);
}

TEST_F(SoundControlsTest, SoundToggleMutesTheWholeMixAndShowsIt) {
    auto* audio = engine->GetServices().Get<platform::AudioSystem>();
    EXPECT_TRUE(ShowsOn(kSoundToggleName)) << "every launch starts with sound on";
    // The "on" picture is remembered, not spelled out, so the test can ask for a change on the
    // first tap and for the same picture back on the second.
    const std::string onSprite = Sprite(kSoundToggleName);
    Tap(SoundToggleAt());
    EXPECT_TRUE(Sound().mute);
    EXPECT_EQ(audio->MasterVolume(), 0.0f);
    EXPECT_FALSE(ShowsOn(kSoundToggleName));
    EXPECT_NE(Sprite(kSoundToggleName), onSprite);
    EXPECT_NE(Sprite(kSoundToggleName).find("icon_sound_off"), std::string::npos);
    Tap(SoundToggleAt());
    EXPECT_FALSE(Sound().mute);
    EXPECT_EQ(audio->MasterVolume(), 1.0f);
    EXPECT_TRUE(ShowsOn(kSoundToggleName));
    EXPECT_EQ(Sprite(kSoundToggleName), onSprite);
}

TEST_F(SoundControlsTest, MusicToggleSwitchesTheSongAndFlipsLoopingMusic) {
    // The song has to be under way before the toggle is tried; otherwise the check that it keeps
    // playing while silent would mean nothing.
    Drag(0, 0);
    ASSERT_TRUE(music->IsMusicPlaying());
    EXPECT_TRUE(ShowsOn(kMusicToggleName));
    auto songBus = [&] {
        return engine->GetServices().Get<platform::AudioSystem>()->BusVolume(platform::MixBus::Song);
    };
    Tap(MusicToggleAt());
    EXPECT_FALSE(ShowsOn(kMusicToggleName)) << "no looping music: the song alone goes off";
    EXPECT_EQ(songBus(), 0.0f);
    EXPECT_TRUE(music->IsMusicPlaying()) << "silent, still in lockstep";
    Tap(MusicToggleAt());
    EXPECT_TRUE(ShowsOn(kMusicToggleName));
    EXPECT_EQ(songBus(), 1.0f);

    AudioFile loop;
    loop.audioName = "loop";
    loop.audioClip = testing_support::ConstantClip(48000, 0.1f);
    loop.isLooping = true;
    // The entry joins the list while the scene is running, and PlayMusic finds it by name. It goes
    // last, so the checks below can reach it through back().
    Sound().audioFiles.push_back(loop);
    Sound().PlayMusic("loop", 1);
    Tap(MusicToggleAt());
    EXPECT_TRUE(Sound().audioFiles.back().source->mute);
    EXPECT_FALSE(ShowsOn(kMusicToggleName));
    EXPECT_NE(Sprite(kMusicToggleName).find("icon_music_off"), std::string::npos);
    EXPECT_EQ(songBus(), 0.0f) << "the song follows the music";
    // Muting the layers as well as the bus would silence the song twice over, and raising the bus
    // again would then not bring it back.
    for (auto& track : music->tracks)
        EXPECT_FALSE(track->mute) << "the song is silenced on its bus, its layers keep their own flags";
    EXPECT_FALSE(Sound().mute) << "effects stay audible";
    Tap(MusicToggleAt());
    EXPECT_FALSE(Sound().audioFiles.back().source->mute);
    EXPECT_TRUE(ShowsOn(kMusicToggleName));
    EXPECT_EQ(songBus(), 1.0f);
}

// The stage answers by sight and through its song; the shell's buttons click, once a press, on the pool.
TEST_F(SoundControlsTest, TheStagePlaysNothingAndEachShellButtonClicksOnce) {
    struct Row {
        std::string name;
        std::function<void()> action;
        Names expected;
    };
    const Names none, click{"click"};
    // The rows form one session and their order matters: a drag begun in one row is finished in
    // the next, and the settings panel is opened before its own buttons are tapped. The actions
    // capture by reference and find their targets when they run, after the earlier rows have
    // changed the scene.
    const Row rows[] = {
        {"picking a cat up", [&] { Down(PaletteAt(0)); }, none},
        {"dropping it on a position",
         [&] {
             MoveTo(PositionAt(0));
             // This releases the press made by the row before. Splitting the drag over two rows
             // checks picking up and dropping separately for sound.
             Up(PositionAt(0));
         },
         none},
        {"releasing a drag off the stage",
         [&] {
             Down(PaletteAt(1));
             MoveTo(PositionAt(1) + Vec2{0, -400});
             Up(PositionAt(1) + Vec2{0, -400});
         },
         none},
        {"sending a placed cat home", [&] { Tap(PositionAt(0)); }, none},
        {"tapping an idle cat", [&] { Tap(PositionAt(0)); }, none},
        {"a palette arrow", [&] { Tap(CenterOf("Palette Right")); }, none},
        {"the reset control", [&] { Tap(CenterOf("ResetButton")); }, click},
        {"the export control", [&] { Tap(CenterOf(kExportButtonName)); }, click},
        {"the music toggle", [&] { Tap(MusicToggleAt()); }, click},
        {"the music toggle again", [&] { Tap(MusicToggleAt()); }, click},
        {"the sound toggle, into the muted mix", [&] { Tap(SoundToggleAt()); }, click},
        {"the sound toggle again", [&] { Tap(SoundToggleAt()); }, click},
        {"more games, opening", [&] { Tap(CenterOf(kMoreGamesButtonName)); }, click},
        {"more games, closing", [&] { Tap(CenterOf(kMoreGamesButtonName)); }, click},
        {"settings", [&] { Tap(CenterOf(kSettingsButtonName)); }, click},
        // They press the stage's toggles, whose clicks they are.
        {"the panel's sound toggle", [&] { Tap(CenterOf("Settings Sound")); }, click},
        {"the panel's music toggle", [&] { Tap(CenterOf("Settings Music")); }, click},
        {"the panel's close", [&] { Tap(CenterOf("Close")); }, click},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole list is compared, so a button that clicked twice would give two names and
        // fail. The row that mutes the mix still expects its click, because muting sets the master
        // volume and leaves the voice playing.
        EXPECT_EQ(Started(row.action), row.expected);
    }
    EXPECT_FALSE(engine->FindByName(kSettingsPanelName)->IsActiveSelf()) << "closed by its close";
    // The message shows that the drop reached the stage, so the silent rows were not silent merely
    // because the pointer missed.
    EXPECT_TRUE(log.Contains(platform::LogLevel::Info, "Imagem colocada em: Position 1"));
}

}  // namespace
