// The sound service in the real scene, driven by real pointer events: the two toggle buttons and what they
// show, and the effect each stage action starts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/SoundSetup.h"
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

class SoundControlsTest : public testing_support::StageFixture {
  protected:
    AudioManager& Sound() { return *AudioManager::instance; }
    platform::SceneObject& Toggle(const char* name) { return *engine->FindByName(name); }
    bool ShowsOn(const char* name) {
        return Toggle(name).GetComponent<platform::AnimationController>()->GetBool("on", false);
    }
    std::string Sprite(const char* name) { return Toggle(name).GetComponent<platform::UiImage>()->sprite; }
    Vec2 SoundToggleAt() {
        Vec2 point;
        EXPECT_TRUE(SoundToggleCenter(*engine, point));
        return point;
    }
    Vec2 MusicToggleAt() {
        Vec2 point;
        EXPECT_TRUE(MusicToggleCenter(*engine, point));
        return point;
    }
    // Names of the effects started by `action`, after earlier ones have ended.
    Names Started(const std::function<void()>& action) {
        StepSeconds(1);
        action();
        Names names;
        for (const AudioFile& file : Sound().audioFiles)
            if (file.source && file.source->IsPlaying()) names.push_back(file.audioName);
        return names;
    }
};

TEST_F(SoundControlsTest, TheServiceHoldsTheFourEffects) {
    Names names;
    for (const AudioFile& file : Sound().audioFiles) {
        names.push_back(file.audioName);
        EXPECT_TRUE(file.audioClip) << file.audioName;
        EXPECT_GT(file.volume, 0) << file.audioName;
        EXPECT_FALSE(file.isLooping) << file.audioName;
    }
    EXPECT_EQ(names, (Names{"drop", "pop", "click", "whoosh"}));
    EXPECT_EQ(Sound().audioSourcePool.size(), 10u);
}

TEST_F(SoundControlsTest, SoundToggleMutesTheWholeMixAndShowsIt) {
    auto* audio = engine->GetServices().Get<platform::AudioSystem>();
    EXPECT_TRUE(ShowsOn(kSoundToggleName)) << "every launch starts with sound on";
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
    Sound().audioFiles.push_back(loop);
    Sound().PlayMusic("loop", 1);
    Tap(MusicToggleAt());
    EXPECT_TRUE(Sound().audioFiles.back().source->mute);
    EXPECT_FALSE(ShowsOn(kMusicToggleName));
    EXPECT_NE(Sprite(kMusicToggleName).find("icon_music_off"), std::string::npos);
    EXPECT_EQ(songBus(), 0.0f) << "the song follows the music";
    for (auto& track : music->tracks)
        EXPECT_FALSE(track->mute) << "the song is silenced on its bus, its layers keep their own flags";
    EXPECT_FALSE(Sound().mute) << "effects stay audible";
    Tap(MusicToggleAt());
    EXPECT_FALSE(Sound().audioFiles.back().source->mute);
    EXPECT_TRUE(ShowsOn(kMusicToggleName));
    EXPECT_EQ(songBus(), 1.0f);
}

TEST_F(SoundControlsTest, EachStageActionStartsItsEffect) {
    struct Row {
        std::string name;
        std::function<void()> action;
        Names expected;
    };
    const Row rows[] = {
        {"picking a cat up", [&] { Down(PaletteAt(0)); }, {"pop"}},
        {"dropping it on a position",
         [&] {
             MoveTo(PositionAt(0));
             Up(PositionAt(0));
         },
         {"drop"}},
        {"releasing a drag off the stage",
         [&] {
             Down(PaletteAt(1));
             MoveTo(PositionAt(1) + Vec2{0, -400});
             Up(PositionAt(1) + Vec2{0, -400});
         },
         {"pop"}},
        {"sending a placed cat home", [&] { Tap(PositionAt(0)); }, {"whoosh"}},
        {"tapping an idle cat", [&] { Tap(PositionAt(0)); }, {}},
        {"resetting the stage",
         [&] {
             Vec2 reset;
             ASSERT_TRUE(ResetControlCenter(*engine, reset));
             Tap(reset);
         },
         {"whoosh"}},
        {"a palette arrow", [&] { Tap(CenterOf("Palette Right")); }, {"click"}},
        {"the music toggle", [&] { Tap(MusicToggleAt()); }, {"click"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Started(row.action), row.expected);
    }
}

}  // namespace
