// The audio service inside the engine: the off-line output's block clock, the recording, and Voice
// components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioSystem.h"
#include "platform/audio/Voice.h"
#include "platform/core/Log.h"
#include "support/AudioTestSupport.h"

namespace {

using platform::Voice;
using testing_support::AudioEngineFixture;
using testing_support::ConstantClip;
using testing_support::ReadWav;

class AudioSystemTest : public AudioEngineFixture {
  protected:
    Voice& MakeVoice(platform::ClipPtr clip, bool loop = true) {
        // The lambda holds both arguments by reference and moves the clip out, so it is usable
        // only while AddComponent runs, and only once.
        return Make("voice").AddComponent<Voice>([&](Voice& voice) {
            voice.clip = std::move(clip);
            voice.loop = loop;
        });
    }
    // Closes the recording and reads it back (left channel).
    std::vector<float> Recorded(const std::string& path) {
        // Stopping comes first so that the file is complete when it is read. Index 0 of the result
        // is the first frame rendered after StartRecording, not frame 0 of the service's clock.
        Audio().StopRecording();
        auto wav = ReadWav(path);
        std::vector<float> left;
        for (std::int64_t f = 0; f < wav.Frames(); ++f) left.push_back(wav.At(f));
        return left;
    }
};

TEST_F(AudioSystemTest, OfflineClockMovesInWholeBlocksAheadOfThePlayedTime) {
    struct Row {
        std::string name;
        int blockFrames;
    };
    for (const Row& row : {Row{"1024-frame blocks", 1024}, Row{"256-frame blocks", 256}}) {
        SCOPED_TRACE(row.name);
        // Each row builds its own engine, because the block size is fixed when the off-line output
        // is created.
        platform::Engine engine;
        auto& audio =
            platform::AudioSystem::Install(engine, platform::AudioSystem::CreateOffline(row.blockFrames));
        EXPECT_EQ(audio.BlockFrames(), row.blockFrames);
        // Uneven steps, some shorter than a block and some longer: 3 ms is 144 frames, 40 ms is
        // 1920. A single step may therefore render no block or several.
        const double steps[] = {0.010, 0.037, 0.016, 0.040, 0.003, 0.025};
        for (int frame = 0; frame < 200; ++frame) {
            engine.Step(steps[frame % 6]);
            double played = engine.Time().unscaledTime * platform::kMixRate;
            std::int64_t clock = audio.ClockFrames();
            // Together the three checks allow one value only: the first multiple of the block size
            // beyond the played time. After 10 ms, 480 frames are played, so the clock must read
            // 1024 with large blocks and 512 with small ones.
            ASSERT_EQ(clock % row.blockFrames, 0) << "frame " << frame;
            ASSERT_GT(static_cast<double>(clock), played) << "frame " << frame;
            ASSERT_LE(static_cast<double>(clock), played + row.blockFrames) << "frame " << frame;
        }
        EXPECT_DOUBLE_EQ(audio.ClockSeconds(), static_cast<double>(audio.ClockFrames()) / platform::kMixRate);
    }
}

TEST_F(AudioSystemTest, RecordingHoldsEveryRenderedFrameOfTheMix) {
    std::string path = dataDir.File("mix.wav");
    // Recording starts before the first step, so the file's length can be compared directly with
    // the clock, which also counts from zero.
    ASSERT_TRUE(Audio().StartRecording(path));
    MakeVoice(ConstantClip(4800, 0.25f)).Play();
    StepSeconds(0.5);
    Audio().SetMasterVolume(0.5f);
    StepSeconds(0.5);
    // The clock is read before the recording is closed, with no step in between, so both cover the
    // same frames.
    std::int64_t rendered = Audio().ClockFrames();
    auto left = Recorded(path);
    ASSERT_EQ(static_cast<std::int64_t>(left.size()), rendered);
    EXPECT_FLOAT_EQ(left[1000], 0.25f);
    // 0.25 from the clip times the master volume of 0.5. Half a second after the change, the last
    // frame is well past any glide.
    EXPECT_FLOAT_EQ(left.back(), 0.125f);
}

TEST_F(AudioSystemTest, RecordingToAPlaceThatCannotBeWrittenIsRefusedWithAnError) {
    EXPECT_FALSE(Audio().StartRecording(dataDir.File("no/such/folder/mix.wav")));
    EXPECT_FALSE(Audio().IsRecording());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, platform::LogLevel::Error);
}

TEST_F(AudioSystemTest, VoiceStateReadsBackAtOnceAndFollowsTheClip) {
    // Looping is off because the last check needs the clip to run out.
    Voice& voice = MakeVoice(ConstantClip(4800, 0.25f), false);  // 0.1 s
    StepFrames(1);
    EXPECT_FALSE(voice.IsPlaying());
    voice.Play();
    EXPECT_TRUE(voice.IsPlaying());
    voice.Pause();
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_TRUE(voice.IsPaused());
    voice.UnPause();
    EXPECT_TRUE(voice.IsPlaying());
    voice.Stop();
    EXPECT_FALSE(voice.IsPlaying()) << "Stop then IsPlaying in the same frame";
    voice.Play();
    // Play after Stop starts from the beginning: 0.05 s is inside the 0.1 s clip, and the further
    // 0.1 s goes past its end.
    StepSeconds(0.05);
    EXPECT_TRUE(voice.IsPlaying());
    StepSeconds(0.1);
    EXPECT_FALSE(voice.IsPlaying()) << "the clip has ended";
}

TEST_F(AudioSystemTest, SettingsReachTheMixerAndADisabledVoiceIsSilentButKeepsItsPlace) {
    std::string path = dataDir.File("voice.wav");
    ASSERT_TRUE(Audio().StartRecording(path));
    // A ramp over one second, so the recording shows where in the clip the voice is.
    std::vector<float> ramp(2 * 48000);
    // The ramp runs from 0.1 to just under 0.9 and never touches zero, so a zero in the recording
    // can only mean silence. Neighbouring frames differ by about 0.00002, far below the glide
    // limit tested at the end.
    for (size_t f = 0; f < 48000; ++f)
        ramp[2 * f] = ramp[2 * f + 1] = 0.1f + 0.8f * static_cast<float>(f) / 48000;
    Voice& voice = MakeVoice(platform::MakeClip("ramp", std::move(ramp)));
    voice.Play();
    // Each change reaches the mixer with the next block rendered after it, and is heard a look-ahead after
    // the clock then.
    constexpr std::int64_t kLead = platform::Limiter::kLookAheadFrames;
    std::vector<std::int64_t> changes;
    // Steps first, so the previous change has settled, then applies the new one and notes the
    // first recorded frame it can affect. With no step after apply(), the clock still points at
    // the next block to be rendered.
    auto change = [&](auto&& apply) {
        StepFrames(8);
        apply();
        changes.push_back(Audio().ClockFrames() + kLead);
    };
    change([&] { voice.volume = 0.5f; });
    change([&] { voice.SetEnabled(false); });
    change([&] { voice.SetEnabled(true); });
    change([&] { voice.mute = true; });
    // Without these last frames the recording would end before the mute had settled, and the reads
    // below would run past its end.
    StepFrames(8);
    auto left = Recorded(path);
    // The voice started with the first block, so frame f of the recording is frame f - kLead of the clip.
    auto clipAt = [](std::int64_t f) {
        // Holds from frame kLead on; the modulo follows the loop back to the start of the ramp.
        return 0.1f + 0.8f * static_cast<float>((f - kLead) % 48000) / 48000;
    };
    auto settled = [&](size_t index) { return changes[index] + platform::Mixer::kSmoothingFrames; };
    auto at = [&](std::int64_t f) { return left[static_cast<size_t>(f)]; };
    EXPECT_FLOAT_EQ(at(changes[0] - 1), clipAt(changes[0] - 1)) << "full volume until the change";
    EXPECT_NEAR(at(settled(0)), 0.5f * clipAt(settled(0)), 1e-6) << "half volume";
    EXPECT_EQ(at(settled(1)), 0.0f) << "disabled";
    // clipAt makes no allowance for the disabled stretch, so this passes only if the clip's
    // position ran on while the voice was silent.
    EXPECT_NEAR(at(settled(2)), 0.5f * clipAt(settled(2)), 1e-6) << "enabled again, in its place";
    EXPECT_EQ(at(settled(3)), 0.0f) << "muted";
    for (size_t i = 0; i < changes.size(); ++i) {
        // Finds the largest jump between neighbouring samples during the change. A hard cut would
        // jump by at least 0.05, half of the ramp's lowest value. The ramp's own return from 0.9
        // to 0.1 must stay outside these windows, so take care when changing the step counts.
        float glide = 0;
        for (std::int64_t f = changes[i]; f < settled(i); ++f)
            glide = std::max(glide, std::abs(at(f + 1) - at(f)));
        EXPECT_LT(glide, 0.01f) << "change " << i << " glides";
    }
}

TEST_F(AudioSystemTest, PlayOnCreationStartsAndDestroyedVoicesGiveTheirMixerVoiceBack) {
    Voice& first = Make("auto").AddComponent<Voice>([](Voice& voice) {
        voice.clip = ConstantClip(480, 0.1f);
        voice.playOnCreation = true;
    });
    // True without any step, so the callback's settings are applied and the voice is created and
    // started within AddComponent.
    EXPECT_TRUE(first.IsPlaying());
    // Twice the mixer's capacity: if every destroyed component kept a mixer voice, the mixer would
    // run out about halfway through.
    for (int i = 0; i < platform::Mixer::kMaxVoices * 2; ++i) {
        auto& object = Make("short-lived");
        object.AddComponent<Voice>();
        engine->Destroy(object);
        // The step lets the destruction take effect before the next round.
        StepFrames(1);
    }
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
}

// Voices that live on after they are done (a music voice stopped, faded out and disabled) hold no mixer slot,
// so plays never run out of slots; a voice with something still to play keeps its own.
TEST_F(AudioSystemTest, VoicesThatAreDoneGiveTheirSlotBackAndAnyNumberCanPlayOverTime) {
    Voice& held = MakeVoice(ConstantClip(4800, 0.1f), true);
    held.Play();
    held.SetEnabled(false);  // disabled while playing: silent, in its place
    Voice& ringing = MakeVoice(ConstantClip(48000, 0.2f), true);
    ringing.Play();
    StepFrames(1);
    // Read after a step, when both voices have settled in. The ids must be the same at the end,
    // which shows that the slots handed round in the loop are never taken from these two.
    const platform::VoiceId heldSlot = held.MixerVoice(), ringingSlot = ringing.MixerVoice();
    std::vector<Voice*> done;
    for (int play = 0; play < platform::Mixer::kMaxVoices + 50; ++play) {
        Voice& voice = MakeVoice(ConstantClip(4800, 0.3f), true);
        voice.Play();
        StepFrames(1);
        ASSERT_TRUE(voice.IsPlaying()) << "play " << play << testing::PrintToString(log.Texts());
        voice.Stop();
        voice.SetEnabled(false);
        // The pointers stay valid because none of these objects is destroyed; that they all live
        // on is the point of the test.
        done.push_back(&voice);
        // Gives the stop time to fade and the slot time to come back before the next round asks
        // for one.
        StepFrames(2);
    }
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
    EXPECT_EQ(held.MixerVoice(), heldSlot);
    EXPECT_EQ(ringing.MixerVoice(), ringingSlot);
    EXPECT_TRUE(ringing.IsPlaying());
    EXPECT_EQ(done.back()->MixerVoice(), platform::kNoVoice);
    // A voice that gave its slot back plays again as before.
    done.front()->SetEnabled(true);
    done.front()->Play();
    StepFrames(1);
    EXPECT_TRUE(done.front()->IsPlaying());
}

// The slot is given back only once the stop's fade is over: what was sounding glides out, never cut.
TEST_F(AudioSystemTest, AStoppedVoiceFadesOutBeforeItsSlotIsReused) {
    std::string path = dataDir.File("fade.wav");
    ASSERT_TRUE(Audio().StartRecording(path));
    // A constant 0.5 makes a cut plain to see: it would be one step of 0.5, against the 0.01
    // allowed below.
    Voice& voice = MakeVoice(ConstantClip(48000, 0.5f), true);
    voice.Play();
    StepFrames(4);
    voice.Stop();
    // At once another voice, silent, asks for a slot.
    Voice& next = MakeVoice(ConstantClip(48000, 0.0f), true);
    // This clip is all zeros, so it takes a slot without adding to the mix, and whatever is heard
    // after the stop is the first voice's fade.
    next.Play();
    StepFrames(4);
    EXPECT_NE(next.MixerVoice(), platform::kNoVoice);
    auto left = Recorded(path);
    size_t start = 0;
    while (start < left.size() && left[start] == 0.0f) ++start;  // a start itself is a step up
    // A recording that is silent throughout would otherwise pass the checks below without testing
    // anything.
    ASSERT_LT(start, left.size());
    float largestStep = 0;
    for (size_t f = start + 1; f < left.size(); ++f)
        largestStep = std::max(largestStep, std::abs(left[f] - left[f - 1]));
    EXPECT_LT(largestStep, 0.01f) << "the stop glided to silence";
    EXPECT_EQ(left.back(), 0.0f);
}

TEST_F(AudioSystemTest, VoicePlayedBeforeItsCreationStepLeavesTheServiceWhenItGoes) {
    for (bool wholeObject : {true, false}) {
        SCOPED_TRACE(wholeObject ? "object destroyed" : "component destroyed");
        auto& object = Make("asleep");
        object.SetActive(false);  // the voice is never created
        Voice& voice = object.AddComponent<Voice>([](Voice& v) { v.clip = ConstantClip(480, 0.1f); });
        // Play takes a mixer voice even though the component's creation step hasn't run, so giving
        // it back can't depend on that step.
        voice.Play();
        platform::VoiceId id = voice.MixerVoice();
        ASSERT_NE(id, platform::kNoVoice);
        if (wholeObject) {
            engine->Destroy(object);
        } else {
            engine->Destroy(voice);
        }
        StepFrames(2);  // every frame hands the registered voices' settings to the mixer
        // A new voice gets the id just freed. Were it still held, the mixer would have to hand out
        // a different one.
        platform::VoiceId reused = Audio().GetMixer().CreateVoice();
        EXPECT_EQ(reused, id) << "its mixer voice was given back";
        // Returned so that the second round starts with the same mixer slots as the first.
        Audio().GetMixer().ReleaseVoice(reused);
    }
}

// Uses no fixture, since the fixture's engine comes with an audio service installed.
TEST(VoiceWithoutAudioTest, LogsOnceAndStaysQuiet) {
    platform::RecordingLogSink log;
    platform::Engine engine;
    Voice& voice =
        engine.CreateObject("lonely").AddComponent<Voice>([](Voice& v) { v.clip = ConstantClip(10, 0.1f); });
    voice.Play();
    voice.Stop();
    // The third call on the voice without a service; the count below still allows only one line
    // for all three.
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_EQ(log.Count(platform::LogLevel::Error, "Voice on 'lonely': no audio service is installed"), 1);
}

}  // namespace

namespace {

TEST_F(AudioSystemTest, DuckSilencesTheMixAndGivesBackTheMasterVolumeSetMeanwhile) {
    struct Row {
        std::string name;
        float masterBefore;
        float masterDuringDuck;  // a toggle flipped while ducked
        float expectedAfter;
    };
    const Row rows[] = {
        {"nothing changed while ducked", 1, 1, 0.25f},
        {"muted while ducked stays muted", 1, 0, 0},
        {"unmuted while ducked comes back", 0, 1, 0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = dataDir.File("duck.wav");
        Audio().SetMasterVolume(row.masterBefore);
        ASSERT_TRUE(Audio().StartRecording(path));
        // The clock runs on from row to row while each file starts at zero, so recording indexes
        // are the clock minus this value.
        std::int64_t recordedFrom = Audio().ClockFrames();
        auto& voice = MakeVoice(ConstantClip(4800, 0.25f));
        voice.Play();
        StepSeconds(0.25);
        Audio().SetDuckGain(0);
        Audio().SetMasterVolume(row.masterDuringDuck);
        // The duck is a separate factor: the getter returns what was set, not the product with the
        // duck gain.
        EXPECT_EQ(Audio().MasterVolume(), row.masterDuringDuck) << "the duck hides nothing from the toggles";
        StepSeconds(0.25);
        // The index where the ducked stretch ends. The check 100 frames before it falls after the
        // glide down and before the return.
        std::int64_t duckedAt = Audio().ClockFrames() - recordedFrom;
        Audio().SetDuckGain(1);
        StepSeconds(0.25);
        auto left = Recorded(path);
        // Requires at least 0.1 s after the duck is lifted, so the last sample shows the settled
        // level and not the glide up.
        ASSERT_GT(static_cast<std::int64_t>(left.size()), duckedAt + 4800);
        EXPECT_FLOAT_EQ(left[static_cast<size_t>(duckedAt - 100)], 0.0f) << "silent while ducked";
        // Clip level times the master volume set during the duck: 0.25 * 1 or 0.25 * 0. The volume
        // from before the duck plays no part.
        EXPECT_FLOAT_EQ(left.back(), row.expectedAfter);
        voice.Stop();
        // The clip loops, so a voice left over would add its 0.25 to the next row's mix and give
        // 0.5.
        voice.Object().GetEngine().Destroy(voice.Object());
        StepFrames(1);
    }
}

}  // namespace
