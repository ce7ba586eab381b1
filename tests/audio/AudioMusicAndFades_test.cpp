// Music on dedicated voices, and the fades: their timing (heard in the recorded mix), the guards that allow
// one fade-in and one fade-out at a time, and a fade whose voice is freed before it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "audio/SoundTestSupport.h"

using audio_test::Sound;
using platform::LogLevel;
using platform::Voice;

namespace {

class AudioFadeTest : public audio_test::AudioFixture {
  protected:
    // Frame time is zero before the first step; fades need a running clock.
    void SetUp() override { StepFrames(2); }
};

// The entry is made without looping, so the loop flag found on the voice must come from PlayMusic.
// The pool keeps its ten voices with none in use, which shows that the music voice is not drawn
// from it.
TEST_F(AudioFadeTest, PlayMusicKeepsOneLoopingVoiceOutsideThePool) {
    AudioManager& manager = MakeManager({Sound("theme", 0.5)});
    manager.PlayMusic("theme", 0.4f);
    Voice* theme = manager.audioFiles[0].source.Get();
    ASSERT_TRUE(theme);
    EXPECT_TRUE(theme->IsPlaying());
    EXPECT_TRUE(theme->loop) << "music loops even when the entry does not";
    EXPECT_FLOAT_EQ(theme->volume, 0.4f);
    EXPECT_EQ(InUse(manager), 0);
    EXPECT_EQ(manager.audioSourcePool.size(), 10u);

    // One second is twice the clip's length, so the voice can still be playing only because it
    // loops.
    StepSeconds(1);
    EXPECT_TRUE(theme->IsPlaying()) << "past the end of its clip";
    manager.PlayMusic("theme", 0.9f);
    EXPECT_EQ(manager.audioFiles[0].source.Get(), theme);
    EXPECT_FLOAT_EQ(theme->volume, 0.9f);

    // Stopping leaves the entry's reference to its voice in place, and that is what lets the next
    // PlayMusic start the same voice again.
    manager.StopMusic("theme");
    EXPECT_FALSE(theme->IsPlaying());
    manager.PlayMusic("theme", 0.5f);
    EXPECT_EQ(manager.audioFiles[0].source.Get(), theme)
        << "a stopped music voice is restarted, not replaced";
    EXPECT_TRUE(theme->IsPlaying());

    manager.PlayMusic("nope", 1);
    manager.StopMusic("nope");
    EXPECT_EQ(log.Count(LogLevel::Error, "Music file nope not found!"), 2);
}

TEST_F(AudioFadeTest, PlayMusicRestartsAOneShotStillUnderWayOnItsPoolVoice) {
    AudioManager& manager = MakeManager({Sound("pop", 0.5)});
    manager.Play("pop", 0);
    Voice* pop = manager.audioFiles[0].source.Get();
    // Half of the 0.5 s clip has played by now. Had PlayMusic merely changed the volume, the voice
    // would be freed about 0.25 s later; a restart gives it the full 0.5 s measured below.
    StepSeconds(0.25);
    const double restart = Now();
    manager.PlayMusic("pop", 0.6f);
    EXPECT_EQ(manager.audioFiles[0].source.Get(), pop);
    EXPECT_FLOAT_EQ(pop->volume, 0.6f);
    EXPECT_FALSE(pop->loop) << "the voice keeps the loop flag of its play";
    ASSERT_TRUE(StepUntil([&] { return !pop->IsEnabled(); }));
    EXPECT_NEAR(Now() - restart, 0.5, 2 * kStepSeconds) << "played from the beginning, then freed";
}

// The rate is the starting volume divided by the duration: 0.8 over 2 s is 0.4 per second. A
// quieter sound therefore fades more slowly and still takes the full duration.
TEST_F(AudioFadeTest, FadeOutTakesItsDurationWhateverTheStartVolume) {
    AudioManager& manager = MakeManager({Sound("hum", 4, 0.8f, true)});
    manager.Play("hum", 0);
    Voice* hum = manager.audioFiles[0].source.Get();
    StepFrames(2);
    const double start = Now();
    // Recording begins together with the fade, so an offset into the samples equals the time since
    // FadeOut was called. The extra half second at the end provides the silence examined below.
    std::vector<float> left = RecordLeft([&] {
        manager.FadeOut("hum", 2);
        EXPECT_FLOAT_EQ(hum->volume, 0.8f - 0.8f * static_cast<float>(kStepSeconds) / 2)
            << "the first step runs within the call";
        EXPECT_TRUE(manager.fadeOut);
        EXPECT_EQ(manager.fadeOutUsedString, "hum");
        StepSeconds(1);
        EXPECT_NEAR(hum->volume, 0.4f, 0.01f) << "0.4 per second";
        ASSERT_TRUE(StepUntil([&] { return !hum->IsEnabled(); }));
        EXPECT_NEAR(Now() - start, 2.0, 2 * kStepSeconds);
        StepSeconds(0.5);
    });
    EXPECT_FALSE(hum->IsPlaying());
    EXPECT_FLOAT_EQ(hum->volume, 1) << "reset for its next sound";
    EXPECT_FALSE(manager.audioFiles[0].source);
    EXPECT_FALSE(manager.fadeOut);

    // The tone is 0.5 at full volume: heard at 0.5 * 0.8 * (1 - t / 2) while fading, then silence.
    auto levelAt = [&](double seconds) { return left.at(static_cast<size_t>(seconds * platform::kMixRate)); };
    // At 0.5 s a quarter of the fade is done: 0.5 * 0.8 * 0.75 = 0.30. At 1.5 s a quarter is left:
    // 0.5 * 0.8 * 0.25 = 0.10.
    EXPECT_NEAR(levelAt(0.5), 0.30f, 0.02f);
    EXPECT_NEAR(levelAt(1.5), 0.10f, 0.02f);
    // Starting at 2.1 s leaves a tenth of a second after the fade's end before exact silence is
    // demanded.
    EXPECT_EQ(Peak({left.begin() + static_cast<long>(2.1 * platform::kMixRate), left.end()}), 0.0f);
}

TEST_F(AudioFadeTest, FadeOutOfASilentVoiceEndsWithinTheCall) {
    AudioManager& manager = MakeManager({Sound("hum", 4, 1, true)});
    // The three-argument form gives volume 0 and delay 0. With nothing left to lower, the fade's
    // first step, which runs inside FadeOut, already finishes it; no frame is stepped in this
    // test.
    manager.Play("hum", 0, 0);
    Voice* hum = manager.audioFiles[0].source.Get();
    manager.FadeOut("hum", 2);
    EXPECT_FALSE(hum->IsEnabled());
    EXPECT_FALSE(hum->IsPlaying());
    EXPECT_FLOAT_EQ(hum->volume, 1);
    EXPECT_FALSE(manager.audioFiles[0].source);
    EXPECT_FALSE(manager.fadeOut);
}

TEST_F(AudioFadeTest, FadeInRisesAtOneOverDurationAndKeepsAOneShotUntilItsTarget) {
    // The entry's own volume of 0.9 differs from the target of 0.5, so ending at 0.5 shows that
    // the fade follows its argument. The rise is 1 / 2 per second, which reaches 0.5 after one
    // second.
    AudioManager& manager = MakeManager({Sound("pad", 0.25, 0.9f)});
    const double start = Now();
    manager.FadeIn("pad", 0.5f, 2);
    Voice* pad = manager.audioFiles[0].source.Get();
    ASSERT_TRUE(pad);
    EXPECT_FLOAT_EQ(pad->volume, static_cast<float>(kStepSeconds) / 2);
    EXPECT_TRUE(manager.fadeIn);
    EXPECT_EQ(manager.fadeInUsedString, "pad");
    // The expectation sits inside the condition so that it is tested each time the wait looks at
    // the state, not just once at the end.
    ASSERT_TRUE(StepUntil([&] {
        // The clip ends after a quarter second, but the voice is held until the target.
        EXPECT_TRUE(!manager.fadeIn || pad->IsEnabled()) << "at " << Now() - start << " s";
        return !manager.fadeIn;
    }));
    EXPECT_NEAR(Now() - start, 1.0, 2 * kStepSeconds) << "the step ignores the target: half the duration";
    EXPECT_FLOAT_EQ(pad->volume, 0.5f);
    EXPECT_FALSE(pad->IsEnabled()) << "then the return routine finds it ended and frees it at once";
    EXPECT_FALSE(manager.audioFiles[0].source);
}

// 60 steps of 1/60 s add up a hair short of 1 s in floating point: a one-second fade still ends on the
// frame that completes its second.
TEST_F(AudioFadeTest, OneSecondFadesEndOnTheFirstFrameThatCompletesTheSecond) {
    // The last step does not divide a second evenly: 57 steps make 0.9861 s and 58 make 1.0034 s,
    // so the fades have to end on the 58th frame.
    for (double step : {1.0 / 60, 1.0 / 30, 1.0 / 144, 0.0173}) {
        SCOPED_TRACE("step " + std::to_string(step));
        AudioManager& manager = MakeManager({Sound("hum", 4, 1, true), Sound("pad", 4, 1, true)});
        StepFrames(2, step);
        manager.Play("hum", 0);
        Voice* hum = manager.audioFiles[0].source.Get();
        const double start = Now();
        // Each fade's first step, within the call, counts the frame it was called in.
        manager.FadeOut("hum", 1);
        // The guards for the two kinds are separate, so both fades can be timed in the same pass,
        // each keeping its own end time.
        manager.FadeIn("pad", 1, 1);
        double outEnded = -1;
        double inEnded = -1;
        while (outEnded < 0 || inEnded < 0) {
            StepFrames(1, step);
            if (outEnded < 0 && !hum->IsEnabled()) outEnded = Now() - start;
            if (inEnded < 0 && !manager.fadeIn) inEnded = Now() - start;
        }
        for (double ran : {outEnded, inEnded}) {
            EXPECT_GE(ran, 1 - platform::kTimeTolerance);
            // Together the two checks pin the exact frame: the fade has run its second by this
            // frame and had not by the one before. The tolerance absorbs the rounding of the
            // summed steps.
            EXPECT_LT(ran - step, 1 - platform::kTimeTolerance) << "one frame late";
        }
        manager.StopAllSounds();
        // The old manager has to be gone before the next pass makes its own, since a manager
        // created while another is the instance removes itself. The frame that follows lets the
        // destruction take effect.
        engine->Destroy(manager.Object());
        StepFrames(1, step);
    }
}

TEST_F(AudioFadeTest, OnlyOneFadeOfEachKindRunsAtATime) {
    AudioManager& manager = MakeManager({Sound("a", 4, 1, true), Sound("b", 4, 0.7f, true), Sound("c", 4)});
    manager.Play("a", 0);
    manager.Play("b", 0);
    Voice* b = manager.audioFiles[1].source.Get();
    manager.FadeOut("a", 1);
    manager.FadeOut("b", 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Could not handle two fade outs at once: b , a"));
    StepSeconds(0.5);
    // Had the second fade been accepted, b would have dropped to about 0.35 halfway through its
    // second.
    EXPECT_FLOAT_EQ(b->volume, 0.7f) << "the refused fade leaves its sound alone";

    // The fade-out of a is only half done here, so this also shows that a running fade-out does
    // not block a fade-in.
    manager.FadeIn("c", 1, 1);
    manager.FadeIn("b", 1, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Could not handle two fade ins at once: b , c"));
    Voice* second = manager.audioFiles[1].source.Get();
    // Unlike a refused fade-out, a refused fade-in still has an effect. It is an ordinary play at
    // the entry's own 0.7, not at the requested target of 1, and the entry now refers to the new
    // voice.
    ASSERT_NE(second, b) << "the refused fade-in plays the sound at once on a voice of its own";
    EXPECT_FLOAT_EQ(second->volume, 0.7f);
    EXPECT_TRUE(second->IsPlaying());

    ASSERT_TRUE(StepUntil([&] { return !manager.fadeOut && !manager.fadeIn; }));
    manager.FadeOut("b", 1);
    EXPECT_TRUE(manager.fadeOut) << "a new fade-out is accepted once the first has ended";
}

TEST_F(AudioFadeTest, FadesReportMissingSoundsAndVoices) {
    AudioManager& manager = MakeManager({Sound("hum", 1, 1, true)});
    manager.FadeOut("nope", 1);
    manager.FadeIn("nope", 1, 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Sound name nope not found!"), 2);
    // This name exists but has never been played, so the failure is the missing voice, not the
    // lookup. The flags must stay clear after any of these failures, or later fades would be
    // refused.
    manager.FadeOut("hum", 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Voice for hum is null. Make sure the sound is playing before fading out."));
    EXPECT_FALSE(manager.fadeOut);
    EXPECT_FALSE(manager.fadeIn);
}

// A one-shot shorter than its fade-out ends, and its return routine frees it and clears the entry mid-fade.
// The voice may be handed straight to another sound, which the fade must not touch.
TEST_F(AudioFadeTest, FadeOutLetsGoOfAVoiceFreedBeforeItEnds) {
    // A pool of one voice guarantees that the next sound gets the very voice the fade was working
    // on.
    AudioManager& manager = MakeManager({Sound("pop", 0.25), Sound("bell", 4, 1, true)}, 1);
    manager.Play("pop", 0);
    Voice* voice = manager.audioFiles[0].source.Get();
    manager.FadeOut("pop", 2);
    ASSERT_TRUE(StepUntil([&] { return !voice->IsEnabled(); }));
    EXPECT_FALSE(manager.fadeOut) << "cleared in the frame the voice was freed";

    manager.Play("bell", 0);
    ASSERT_EQ(manager.audioFiles[1].source.Get(), voice) << "the only voice is reused";
    // A fade still at work would have lowered the volume by about half in this second, at 1 / 2
    // per second.
    StepSeconds(1);
    EXPECT_FLOAT_EQ(voice->volume, 1) << "the ended fade no longer lowers it";
    EXPECT_TRUE(voice->IsPlaying());

    manager.FadeOut("bell", 0.5f);
    EXPECT_FALSE(log.Contains(LogLevel::Info, "Could not handle two fade outs at once: bell , pop"));
    ASSERT_TRUE(StepUntil([&] { return !voice->IsEnabled(); }));
    EXPECT_FALSE(manager.fadeOut);
}

TEST_F(AudioFadeTest, FadeInLetsGoOfAVoiceStoppedBeforeItsTarget) {
    AudioManager& manager = MakeManager({Sound("pad", 4, 1, true), Sound("bell", 4, 0.6f, true)}, 1);
    manager.FadeIn("pad", 1, 2);
    Voice* voice = manager.audioFiles[0].source.Get();
    StepSeconds(0.5);
    manager.StopAllSounds();
    // The bell takes the voice before any frame runs, so when the fade next steps it finds an
    // enabled, playing voice that belongs to another entry. It has to notice this and give up,
    // leaving the bell's 0.6 alone.
    manager.Play("bell", 0);
    ASSERT_EQ(manager.audioFiles[1].source.Get(), voice);
    StepFrames(1);
    EXPECT_FALSE(manager.fadeIn);
    StepSeconds(1);
    EXPECT_FLOAT_EQ(voice->volume, 0.6f);
}

// StopAllSounds in the middle of a fade frees the voice; the entry forgets it as the fade's end would have,
// so nothing later mistakes a free (or reused) voice for the entry's own.
TEST_F(AudioFadeTest, StopAllSoundsDuringAFadeLeavesNoStaleVoiceOnTheEntry) {
    AudioManager& manager = MakeManager({Sound("hum", 4, 0.8f, true), Sound("chime", 0.5), Sound("b", 4)}, 1);
    manager.Play("hum", 0);
    manager.FadeOut("hum", 2);
    StepFrames(5);
    manager.StopAllSounds();
    StepFrames(1);
    EXPECT_FALSE(manager.fadeOut);
    EXPECT_FALSE(manager.audioFiles[0].source) << "the freed voice is no longer the entry's";
    // Music takes a voice outside the pool here, so the pool's only voice is still free for the
    // chime's fade below.
    manager.PlayMusic("hum", 0.5f);
    Voice* music = manager.audioFiles[0].source.Get();
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->IsPlaying()) << "music after the stop is heard";

    manager.FadeIn("chime", 1, 2);
    Voice* pool = manager.audioFiles[1].source.Get();
    StepFrames(3);
    manager.StopAllSounds();
    // With no frame between the stop and this play, the chime's fade sees its old voice again only
    // after b has taken it over.
    manager.Play("b", 0);
    ASSERT_EQ(manager.audioFiles[2].source.Get(), pool) << "the only pool voice now plays b";
    StepFrames(1);
    EXPECT_FALSE(manager.fadeIn);
    manager.FadeOut("chime", 0.5f);
    EXPECT_TRUE(log.Contains(platform::LogLevel::Error,
                             "Voice for chime is null. Make sure the sound is playing before fading out."));
    // This outlasts the half-second fade requested for the chime but not b's four-second clip, so
    // b could have stopped only by being faded.
    StepSeconds(0.75);
    EXPECT_TRUE(pool->IsPlaying()) << "b is not faded out in chime's name";
}

// A pool voice that StopAllSounds freed cannot play; music for its entry gets a voice of its own.
TEST_F(AudioFadeTest, PlayMusicAfterStopAllSoundsIsHeard) {
    AudioManager& manager = MakeManager({Sound("loop", 4, 1, true)});
    manager.Play("loop", 0);
    // A looping entry keeps its reference to the freed pool voice, and no frame runs before the
    // music starts. PlayMusic therefore cannot reuse a voice just because the entry has one.
    manager.StopAllSounds();
    manager.PlayMusic("loop", 0.7f);
    Voice* voice = manager.audioFiles[0].source.Get();
    ASSERT_TRUE(voice);
    EXPECT_TRUE(voice->IsEnabled());
    EXPECT_TRUE(voice->IsPlaying());
    EXPECT_EQ(InUse(manager), 0) << "a music voice, outside the pool";
}

}  // namespace
