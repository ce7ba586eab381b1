// The sound toggle (master volume, heard in the recorded mix, the stage's own voices included) and the music
// toggle (each looping voice flipped on its own), with the "on" state their buttons show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "audio/SoundTestSupport.h"
#include "platform/anim/AnimationController.h"

using audio_test::Sound;
using platform::AnimationController;
using platform::Voice;

namespace {

class AudioToggleTest : public audio_test::AudioFixture {
  protected:
    AnimationController& Button(const std::string& name) {
        return Make(name).AddComponent<AnimationController>();
    }
};

TEST_F(AudioToggleTest, MuteSilencesTheWholeMixAndShowsItOnTheSoundButton) {
    AudioManager& manager = MakeManager({Sound("pop", 10)});
    auto& soundButton = Button("SoundButton");
    manager.soundBT = &soundButton.Object();
    // A voice of someone else's, as the stage's song layers are.
    auto& song = Make("Song").AddComponent<Voice>([](Voice& v) {
        v.clip = audio_test::ToneClip("layer", 10, 0.25f);
        v.loop = true;
    });
    song.Play();
    manager.Play("pop", 0);
    StepFrames(2);
    EXPECT_NEAR(Peak(RecordLeft([&] { StepSeconds(0.25); })), 0.75f, 1e-4f) << "both heard before the toggle";

    manager.Mute();
    EXPECT_TRUE(manager.mute);
    EXPECT_EQ(audio->MasterVolume(), 0.0f);
    EXPECT_FALSE(soundButton.GetBool("on", true));
    StepSeconds(0.1);  // past the gain's short glide
    EXPECT_EQ(Peak(RecordLeft([&] { StepSeconds(0.25); })), 0.0f);
    EXPECT_TRUE(song.IsPlaying() && manager.audioFiles[0].source->IsPlaying()) << "muted, not stopped";

    manager.Mute();
    EXPECT_FALSE(manager.mute);
    EXPECT_EQ(audio->MasterVolume(), 1.0f);
    EXPECT_TRUE(soundButton.GetBool("on", false));
    StepSeconds(0.1);
    EXPECT_NEAR(Peak(RecordLeft([&] { StepSeconds(0.25); })), 0.75f, 1e-4f);
}

TEST_F(AudioToggleTest, MuteMusicFlipsEachLoopingVoiceAndTheButtonShowsTheLastOne) {
    struct Row {
        std::string name;
        bool firstMuted;
        bool secondMuted;
        bool buttonOn;  // the state given to the later looping entry
    };
    const Row rows[] = {
        {"both audible", false, false, false},
        {"both muted", true, true, true},
        {"first muted, second audible", true, false, false},
        {"first audible, second muted", false, true, true},
    };
    AudioManager& manager = MakeManager(
        {Sound("one", 1, 1, true), Sound("pop", 1), Sound("two", 1, 1, true), Sound("idle", 1, 1, true)});
    auto& musicButton = Button("MusicButton");
    manager.musicBT = &musicButton.Object();
    manager.Play("one", 0);
    manager.Play("pop", 0);
    manager.PlayMusic("two", 1);  // music voices count like any looping voice
    Voice* one = manager.audioFiles[0].source.Get();
    Voice* pop = manager.audioFiles[1].source.Get();
    Voice* two = manager.audioFiles[2].source.Get();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        one->mute = row.firstMuted;
        two->mute = row.secondMuted;
        manager.MuteMusic();
        EXPECT_EQ(one->mute, !row.firstMuted);
        EXPECT_EQ(two->mute, !row.secondMuted);
        EXPECT_FALSE(pop->mute) << "one-shots are skipped";
        EXPECT_EQ(musicButton.GetBool("on", !row.buttonOn), row.buttonOn);
    }
}

TEST_F(AudioToggleTest, MuteMusicWithoutLoopingVoicesLeavesTheButtonAlone) {
    AudioManager& manager = MakeManager({Sound("pop", 1), Sound("hum", 1, 1, true)});
    auto& musicButton = Button("MusicButton");
    manager.musicBT = &musicButton.Object();
    manager.Play("pop", 0);  // "hum" has no voice yet
    manager.MuteMusic();
    EXPECT_FALSE(musicButton.HasParameter("on"));
    EXPECT_FALSE(manager.audioFiles[0].source->mute);
}

}  // namespace
