// The mixer on its own, pulled block by block: exact scheduled starts, seamless restarts, the voice states
// and the smoothing of gain changes.
#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/ClipLoader.h"
#include "platform/audio/MixKernels.h"
#include "platform/core/Log.h"

namespace {

using platform::ClipPtr;
using platform::Mixer;
using platform::VoiceId;

// Voices are mixed this far ahead of the output: a change given for the next block is heard this much later.
constexpr int kLookAhead = platform::Limiter::kLookAheadFrames;

// Left channel of `frames` frames rendered in blocks of `blockFrames`.
std::vector<float> RenderLeft(Mixer& mixer, int frames, int blockFrames = 256) {
    std::vector<float> left;
    std::vector<float> block(static_cast<size_t>(blockFrames) * 2);
    // Whole blocks only are rendered, so the mixer's clock can end up past `frames`: 8000 frames
    // in blocks of 1024 take eight blocks, 8192 frames, and the last 192 are thrown away. Two
    // calls in a row give an unbroken signal only if the first asks for a multiple of its block
    // size.
    while (static_cast<int>(left.size()) < frames) {
        mixer.Render(block.data(), blockFrames);
        for (int f = 0; f < blockFrames; ++f) left.push_back(block[2 * static_cast<size_t>(f)]);
    }
    left.resize(static_cast<size_t>(frames));
    return left;
}

ClipPtr ClipOf(const std::vector<float>& mono) { return platform::MakeClipFromMono("test", mono); }

// A single 0.5 impulse on the first frame, then silence.
ClipPtr ImpulseClip(int frames) {
    std::vector<float> mono(static_cast<size_t>(frames), 0.0f);
    // Needs at least one frame; an empty clip would be written out of bounds here.
    mono[0] = 0.5f;
    return ClipOf(mono);
}

// Every frame distinct, so a gap, an overlap or a skip shows in the output.
ClipPtr RampClip(int frames) {
    std::vector<float> mono(static_cast<size_t>(frames));
    // The values climb from just above 0.25 to exactly 0.5. None is zero, so silence can't be
    // mistaken for part of the clip, and the level stays well below full scale.
    for (int i = 0; i < frames; ++i)
        mono[static_cast<size_t>(i)] = 0.25f + 0.25f * static_cast<float>(i + 1) / frames;
    return ClipOf(mono);
}

ClipPtr ConstantClip(int frames, float value) {
    return ClipOf(std::vector<float>(static_cast<size_t>(frames), value));
}

// Compares with exact zero on purpose: a residue of any size left by a fade or a delay counts as
// sound.
std::vector<int> NonZeroFrames(const std::vector<float>& left) {
    std::vector<int> frames;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0.0f) frames.push_back(static_cast<int>(i));
    return frames;
}

// Largest jump between neighbouring frames with both ends in [from, to), cut off at the end of the
// signal. A click shows up as a large value; a range of fewer than two frames gives 0.
float MaxStep(const std::vector<float>& left, size_t from, size_t to) {
    float step = 0;
    for (size_t i = from + 1; i < to && i < left.size(); ++i)
        step = std::max(step, std::abs(left[i] - left[i - 1]));
    return step;
}

TEST(MixerTest, ScheduledStartLandsOnItsExactFrame) {
    struct Row {
        std::string name;
        std::int64_t startFrame;
        int blockFrames;
    };
    // The rows differ in where the start falls within its block. Frame 1023 is the last index of a
    // 1024-frame block, 5000 is frame 904 of the fifth block, and 4321 is frame 325 of the
    // thirteenth block of 333.
    const Row rows[] = {
        {"inside the first block", 100, 256},  {"on a block boundary", 512, 256},
        {"last frame of a block", 1023, 1024}, {"several blocks ahead", 5000, 1024},
        {"odd block size", 4321, 333},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mixer mixer;
        VoiceId voice = mixer.CreateVoice();
        mixer.SetClip(voice, ImpulseClip(64));
        ASSERT_TRUE(mixer.PlayAtFrame(voice, row.startFrame));
        auto left = RenderLeft(mixer, 8000, row.blockFrames);
        // The one-frame impulse makes this strict: an early, late or repeated start changes the
        // list. No look-ahead is added, because a start scheduled in time is given as the frame at
        // which it is heard.
        EXPECT_EQ(NonZeroFrames(left), std::vector<int>{static_cast<int>(row.startFrame)});
        EXPECT_EQ(mixer.StartCount(voice), 1u);
        EXPECT_EQ(mixer.LastStartFrame(voice), row.startFrame) << "the start as rendered";
    }
}

TEST(MixerTest, StartGivenInClockSecondsRoundsToTheNearestFrame) {
    Mixer mixer;
    VoiceId voice = mixer.CreateVoice();
    mixer.SetClip(voice, ImpulseClip(64));
    // 0.1 s after a reading of 3 blocks of 1024: the sum is not exact in binary, the frame must be.
    double clock = 3 * 1024.0 / platform::kMixRate;
    // In numbers: 3072 / 48000 = 0.064 s, plus 0.1 is 0.164 s, which is frame 7872. Cutting off
    // the fraction instead of rounding could give 7871 when the sum falls just short.
    mixer.PlayAt(voice, clock + 0.1);
    auto left = RenderLeft(mixer, 12000, 1024);
    EXPECT_EQ(NonZeroFrames(left), std::vector<int>{3 * 1024 + 4800});
}

TEST(MixerTest, PlayingVoiceKeepsPlayingUntilItsRestart) {
    struct Row {
        std::string name;
        int restartFrame;  // the clip is 1000 frames
    };
    const Row rows[] = {{"restart exactly at the end", 1000}, {"restart before the end", 600}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mixer mixer;
        VoiceId voice = mixer.CreateVoice();
        ClipPtr clip = RampClip(1000);
        mixer.SetClip(voice, clip);
        constexpr int kStart = 300;
        mixer.PlayAtFrame(voice, kStart);
        // Exactly two blocks, so the next call carries on at frame 512 without a gap, and the
        // clip, started at 300, is still sounding when its restart is scheduled.
        auto first = RenderLeft(mixer, 512, 256);
        // Scheduled while the first pass plays, as the music loop does.
        mixer.PlayAtFrame(voice, kStart + row.restartFrame);
        auto rest = RenderLeft(mixer, 2700 - 512, 256);
        first.insert(first.end(), rest.begin(), rest.end());
        for (int f = 0; f < 2700; ++f) {
            // The clip frame due at output frame f, or -1 before the start. With the restart at
            // 600, output frame 899 is clip frame 599 and frame 900 is clip frame 0 again, with no
            // fade between the passes. The later of the two second passes ends at 2300, so the
            // loop also checks the silence after it.
            int position = f < kStart                      ? -1
                           : f < kStart + row.restartFrame ? f - kStart
                                                           : f - kStart - row.restartFrame;
            float expected = position >= 0 && position < 1000 ? clip->SampleAt(position, 0) : 0.0f;
            // Equality is exact: a voice at its default volume passes through the mixer and the
            // idle limiter unchanged.
            ASSERT_EQ(first[static_cast<size_t>(f)], expected) << "frame " << f;
        }
        EXPECT_FALSE(mixer.IsPlaying(voice));
    }
}

TEST(MixerTest, StartTimeAlreadyPassedStartsWithTheNextBlockMixed) {
    Mixer mixer;
    VoiceId voice = mixer.CreateVoice();
    mixer.SetClip(voice, ImpulseClip(64));
    RenderLeft(mixer, 10 * 256, 256);
    mixer.PlayAt(voice, 0.001);  // frame 48, long gone
    // The next block mixed begins kLookAhead frames past the output clock, so that is the earliest
    // a late start can be heard.
    auto left = RenderLeft(mixer, 512, 256);
    EXPECT_EQ(NonZeroFrames(left), std::vector<int>{kLookAhead});
    EXPECT_EQ(mixer.LastStartFrame(voice), 10 * 256 + kLookAhead)
        << "reported where it was heard, not where it was due";
    // The clock counts the frames handed out by Render, without the look-ahead: ten blocks before
    // the start and two after it.
    EXPECT_EQ(mixer.ClockFrames(), 12 * 256);
}

TEST(MixerTest, AbsurdStartTimesPlayAtOnceWaitForeverOrAreRefused) {
    // AtOnce is heard as soon as the look-ahead allows, Never is accepted but stays silent for the
    // frames rendered here, and Refused makes the call return false.
    enum class Outcome { AtOnce, Never, Refused };
    struct Row {
        std::string name;
        double seconds;  // used when frame is 0
        // Zero selects `seconds` instead, so a row can't ask for frame 0 itself.
        std::int64_t frame = 0;
        Outcome outcome;
    };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The huge and infinite times don't fit a 64-bit frame number, and converting such a double
    // directly is undefined behaviour in C++, so they have to be bounded first. NaN compares false
    // with every bound, which is why it needs a case of its own.
    const Row rows[] = {
        {"-1e300 s", -1e300, 0, Outcome::AtOnce},     {"-inf s", -kInf, 0, Outcome::AtOnce},
        {"1e300 s", 1e300, 0, Outcome::Never},        {"+inf s", kInf, 0, Outcome::Never},
        {"NaN s", std::nan(""), 0, Outcome::Refused}, {"frame INT64_MIN", 0, kMin, Outcome::AtOnce},
        {"frame INT64_MAX", 0, kMax, Outcome::Never},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::RecordingLogSink log;
        Mixer mixer;
        VoiceId voice = mixer.CreateVoice();
        mixer.SetClip(voice, ImpulseClip(64));
        RenderLeft(mixer, 1024, 256);  // the clock is past 0
        // Both entry points share the expectations below; the frame rows cover the integer limits,
        // where adding or subtracting an offset could overflow.
        bool accepted =
            row.frame != 0 ? mixer.PlayAtFrame(voice, row.frame) : mixer.PlayAt(voice, row.seconds);
        EXPECT_EQ(accepted, row.outcome != Outcome::Refused);
        auto left = RenderLeft(mixer, 1024, 256);
        EXPECT_EQ(NonZeroFrames(left),
                  row.outcome == Outcome::AtOnce ? std::vector<int>{kLookAhead} : std::vector<int>{});
        // The refusal is logged once, and the accepted rows must not log it at all.
        EXPECT_EQ(
            log.Count(platform::LogLevel::Warning, "Mixer: a start time that is not a number was refused"),
            row.outcome == Outcome::Refused ? 1 : 0);
    }
}

TEST(MixerTest, IsPlayingFollowsTheMainThreadAtOnceAndTheClipEnd) {
    Mixer mixer;
    VoiceId voice = mixer.CreateVoice();
    EXPECT_FALSE(mixer.Play(voice)) << "a voice without a clip cannot play";
    mixer.SetClip(voice, ConstantClip(1000, 0.25f));
    // From here to the Stop no block is rendered, so each answer has to come from the calls
    // themselves and not from the audio side's progress.
    mixer.Play(voice);
    EXPECT_TRUE(mixer.IsPlaying(voice)) << "before any block is rendered";
    mixer.Pause(voice);
    EXPECT_FALSE(mixer.IsPlaying(voice));
    EXPECT_TRUE(mixer.IsPaused(voice));
    mixer.UnPause(voice);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    mixer.Stop(voice);
    EXPECT_FALSE(mixer.IsPlaying(voice)) << "Stop reads back in the same frame";

    mixer.Play(voice);
    RenderLeft(mixer, 768, 256);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    // 768 + 512 = 1280 frames are now rendered, past the clip's 1000. The end is found by
    // rendering alone; no call stops the voice.
    RenderLeft(mixer, 512, 256);
    EXPECT_FALSE(mixer.IsPlaying(voice)) << "the 1000-frame clip has ended";

    mixer.SetLoop(voice, true);
    mixer.Play(voice);
    // Twenty blocks, 5120 frames, so the 1000-frame clip wraps round five times. The voice kept
    // its clip after ending and needed no new SetClip.
    RenderLeft(mixer, 5000, 256);
    EXPECT_TRUE(mixer.IsPlaying(voice)) << "a looping clip never ends";
    EXPECT_FALSE(mixer.IsPlaying(platform::kNoVoice));
}

TEST(MixerTest, StopAndPauseFadeOutAndPauseResumesWhereItStopped) {
    Mixer mixer;
    VoiceId voice = mixer.CreateVoice();
    // Long enough that the clip's own end is never reached in this test, so the silences checked
    // below can come only from the pause and the stop.
    ClipPtr clip = RampClip(48000);
    mixer.SetClip(voice, clip);
    mixer.Play(voice);
    RenderLeft(mixer, 1024, 256);
    mixer.Pause(voice);
    auto paused = RenderLeft(mixer, 2048, 256);
    // The ramp itself rises by only about 0.000005 a frame and stands near 0.255 here, so a hard
    // cut would show as a step of about that size.
    EXPECT_LT(MaxStep(paused, 0, paused.size()), 0.01f) << "the pause fades, it does not cut";
    // kLookAhead frames mixed before the pause come out first, then the fade of kSmoothingFrames;
    // after both, the output must be exactly zero.
    for (size_t f = Mixer::kSmoothingFrames + kLookAhead; f < paused.size(); ++f)
        ASSERT_EQ(paused[f], 0.0f) << "frame " << f;

    mixer.UnPause(voice);
    auto resumed = RenderLeft(mixer, 2048, 256);
    // The fade-out played kSmoothingFrames frames of the clip; it resumes right after them.
    float expected = clip->SampleAt(1024 + Mixer::kSmoothingFrames + 1000 - kLookAhead, 0);
    EXPECT_FLOAT_EQ(resumed[1000], expected);

    mixer.Stop(voice);
    auto stopped = RenderLeft(mixer, 1024, 256);
    EXPECT_LT(MaxStep(stopped, 0, stopped.size()), 0.01f);
    for (size_t f = Mixer::kSmoothingFrames + kLookAhead; f < stopped.size(); ++f)
        ASSERT_EQ(stopped[f], 0.0f) << "frame " << f;
}

TEST(MixerTest, GainChangesOnASoundingVoiceGlideWithoutAClick) {
    // Each row names two opposite calls. The lambdas capture nothing, which is what lets them
    // convert to plain function pointers.
    struct Row {
        std::string name;
        void (*silence)(Mixer&, VoiceId);
        void (*restore)(Mixer&, VoiceId);
    };
    const Row rows[] = {
        {"volume", [](Mixer& m, VoiceId v) { m.SetVolume(v, 0); },
         [](Mixer& m, VoiceId v) { m.SetVolume(v, 1); }},
        {"mute", [](Mixer& m, VoiceId v) { m.SetMute(v, true); },
         [](Mixer& m, VoiceId v) { m.SetMute(v, false); }},
        {"enabled", [](Mixer& m, VoiceId v) { m.SetEnabled(v, false); },
         [](Mixer& m, VoiceId v) { m.SetEnabled(v, true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mixer mixer;
        VoiceId voice = mixer.CreateVoice();
        // A constant clip, looped: its seam is invisible, so every step in the output comes from a
        // change of gain.
        mixer.SetClip(voice, ConstantClip(4800, 0.5f));
        mixer.SetLoop(voice, true);
        // Silenced before Play, so the voice must take the gain as it stands; gliding down from
        // full volume would let the first frames be heard.
        row.silence(mixer, voice);
        mixer.Play(voice);
        auto silent = RenderLeft(mixer, 512, 256);
        EXPECT_EQ(NonZeroFrames(silent), std::vector<int>{})
            << "a silent start is silent from its first frame";
        row.restore(mixer, voice);
        auto rising = RenderLeft(mixer, 512, 256);
        // A straight glide from 0 to 0.5 over kSmoothingFrames moves by 0.5 / kSmoothingFrames a
        // frame; the extra 1% allows for float rounding.
        EXPECT_LE(MaxStep(rising, 0, rising.size()), 0.5f / Mixer::kSmoothingFrames * 1.01f);
        EXPECT_GT(rising[kLookAhead + 10], 0.0f) << "the change starts with the next block mixed";
        EXPECT_FLOAT_EQ(rising[kLookAhead + Mixer::kSmoothingFrames], 0.5f);
        EXPECT_FLOAT_EQ(rising.back(), 0.5f);
    }
}

TEST(MixerTest, MasterVolumeScalesTheMixAndTheLimiterHoldsItUnderFullScale) {
    Mixer mixer;
    for (int i = 0; i < 3; ++i) {
        VoiceId voice = mixer.CreateVoice();
        // 192000 frames each, while the test renders about 50000, so the clips can't run out and
        // the final silence is the master volume's doing.
        mixer.SetClip(voice, ConstantClip(4 * 48000, 0.4f));
        mixer.Play(voice);
    }
    auto full = RenderLeft(mixer, 1024, 256);
    // 1.2 is held under the ceiling from its start (the step itself rings over it between the samples, so
    // the gain is lowest there).
    EXPECT_LE(*std::max_element(full.begin(), full.end()), platform::Limiter::kCeiling);
    EXPECT_GT(*std::max_element(full.begin(), full.end()), 0.8f * platform::Limiter::kCeiling);
    // Reading the lowest gain also resets it, so the second read, with no block rendered in
    // between, gives 1.
    EXPECT_LT(mixer.TakeLimiterLowestGain(), 0.75f);
    EXPECT_EQ(mixer.TakeLimiterLowestGain(), 1.0f) << "each watch starts afresh";
    mixer.SetMasterVolume(0.5f);
    // The sum drops to 3 * 0.4 * 0.5 = 0.6. A full second is rendered because the limiter's gain
    // returns gradually, and the exact comparison below holds only once it is back.
    auto half = RenderLeft(mixer, 48000, 256);
    EXPECT_LT(MaxStep(half, 0, half.size()), 0.01f);
    EXPECT_EQ(half.back(), 0.6f) << "under the ceiling the limiter recovers to a gain of exactly 1";
    mixer.SetMasterVolume(0);
    auto silent = RenderLeft(mixer, 1024, 256);
    EXPECT_EQ(silent.back(), 0.0f);
    EXPECT_FLOAT_EQ(mixer.MasterVolume(), 0.0f);
}

TEST(MixerTest, ASilentBusKeepsItsVoicesRunningInLockstep) {
    Mixer mixer;
    VoiceId song = mixer.CreateVoice();
    VoiceId sound = mixer.CreateVoice();
    ClipPtr ramp = RampClip(48000);
    mixer.SetClip(song, ramp);
    // Only the ramp moves to the Song bus; the other voice stays on its default bus, so silencing
    // Song must leave its 0.125 untouched.
    mixer.SetBus(song, platform::MixBus::Song);
    mixer.SetClip(sound, ConstantClip(48000, 0.125f));
    mixer.PlayAtFrame(song, 256);
    mixer.PlayAtFrame(sound, 256);
    RenderLeft(mixer, 1024, 256);
    mixer.SetBusVolume(platform::MixBus::Song, 0);
    auto silenced = RenderLeft(mixer, 2048, 256);
    // Cutting the ramp at once would make a step of more than 0.25.
    EXPECT_LT(MaxStep(silenced, 0, silenced.size()), 0.01f) << "the bus glides out";
    EXPECT_EQ(silenced.back(), 0.125f) << "only the sound service's voice is heard";
    mixer.SetBusVolume(platform::MixBus::Song, 1);
    auto back = RenderLeft(mixer, 1024, 256);
    // The song went on silently: it comes back where it would be had it never been silenced.
    std::int64_t frame = 1024 + 2048 + 1000;
    // Output frame 4072 less the start at 256 is clip frame 3816. A voice that had stopped
    // advancing while its bus was silent would return with an earlier, lower value of the ramp.
    EXPECT_EQ(back[1000], ramp->SampleAt(frame - 256, 0) + 0.125f);
    EXPECT_FLOAT_EQ(mixer.BusVolume(platform::MixBus::Song), 1.0f);
}

TEST(MixerTest, ReleasedVoicesAreReusedAndReplacedClipsAreFreedOnceApplied) {
    platform::RecordingLogSink log;
    Mixer mixer;
    VoiceId voice = mixer.CreateVoice();
    ClipPtr first = ConstantClip(100, 0.1f);
    // The weak pointer watches the clip without owning it. With `first` moved into the mixer, the
    // test holds no reference of its own that would keep the clip alive.
    std::weak_ptr<const platform::AudioClip> watch = first;
    mixer.SetClip(voice, std::move(first));
    mixer.SetClip(voice, ConstantClip(100, 0.2f));
    mixer.Maintain();
    EXPECT_FALSE(watch.expired()) << "the audio side has not seen the replacement yet";
    // One rendered block lets the audio side take up the new clip; after that, and not before,
    // Maintain may let go of the old one, since mixing could still be reading it.
    RenderLeft(mixer, 256, 256);
    mixer.Maintain();
    EXPECT_TRUE(watch.expired());

    mixer.ReleaseVoice(voice);
    EXPECT_FALSE(mixer.IsPlaying(voice));
    std::vector<VoiceId> voices;
    // Creating all kMaxVoices succeeds only if the released slot is handed out again, and it comes
    // back first, with its old id.
    for (int i = 0; i < Mixer::kMaxVoices; ++i) voices.push_back(mixer.CreateVoice());
    EXPECT_EQ(voices.front(), voice);
    EXPECT_EQ(std::count(voices.begin(), voices.end(), platform::kNoVoice), 0);
    EXPECT_EQ(mixer.CreateVoice(), platform::kNoVoice);
    // Counted over the whole test: asking for one voice too many leaves a single line, and the
    // replacement and release of clips and voices log nothing.
    EXPECT_EQ(log.Lines().size(), 1u);
}

// Every 16-bit value, with the kernels' chunked loop and its tail both run, against the same values as the
// floats a 16-bit file decodes to.
TEST(MixKernelTest, SixteenBitSourcesMixBitForBitAsTheirFloatValues) {
    std::vector<std::int16_t> pcm;
    for (int v = -32768; v <= 32767; ++v) pcm.push_back(static_cast<std::int16_t>(v));
    pcm.insert(pcm.end(), {-32768, 32767, 1, -1, 0, 12345});  // not a whole number of chunks
    std::vector<float> floats;
    // Dividing by 32768, a power of two, is exact in a float: -32768 becomes -1 and 16384 becomes
    // 0.5. Any difference found below is therefore made by the kernels and not by this conversion.
    for (std::int16_t s : pcm) floats.push_back(static_cast<float>(s) / 32768.0f);
    std::vector<float> base(pcm.size());
    // The kernels add to what is already there, so the destination starts with varied values of
    // both signs, from -0.5 to about 0.5, to bring out differences in how the sum is rounded.
    for (size_t i = 0; i < base.size(); ++i) base[i] = 0.001f * static_cast<float>(i % 997) - 0.5f;
    for (float gain : {1.0f, 0.3f, 0.70710678f, 1.7f}) {
        SCOPED_TRACE(gain);
        std::vector<float> fromFloat = base, fromPcm = base;
        // MixAdd is given a count of samples, both channels together, whereas MixAddRamp below is
        // given a count of frames, half as many.
        platform::MixAdd(fromFloat.data(), floats.data(), floats.size(), gain);
        platform::MixAdd(fromPcm.data(), pcm.data(), pcm.size(), gain);
        EXPECT_TRUE(fromFloat == fromPcm);
        fromFloat = base;
        fromPcm = base;
        const size_t frames = pcm.size() / 2;
        // The step that takes the gain to about 0.05 by the last frame. From 1.0 over 32771 frames
        // it is -0.95 / 32771, roughly -0.000029 a frame.
        const float step = (0.05f - gain) / static_cast<float>(frames);
        float endFloat = platform::MixAddRamp(fromFloat.data(), floats.data(), frames, gain, step);
        float endPcm = platform::MixAddRamp(fromPcm.data(), pcm.data(), frames, gain, step);
        // The returned values must match as well as the samples, as a caller that carries one into
        // its next block would carry the difference along.
        EXPECT_EQ(endFloat, endPcm);
        EXPECT_TRUE(fromFloat == fromPcm);
    }
}

// A 16-bit file loaded as it is kept and as libsndfile's float decoding of it: the mixer's output is the same
// sample for sample, at full and at a lower volume, through volume glides and a pause, in 1/60 s blocks.
TEST(MixerTest, SixteenBitClipsMixExactlyAsTheirFloatDecoding) {
    // The process id keeps test processes running side by side from overwriting each other's file.
    const std::string path = testing::TempDir() + "/mixer_pcm16_" + std::to_string(getpid()) + ".wav";
    SF_INFO info{};
    info.samplerate = platform::kMixRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<std::int16_t> written(static_cast<size_t>(platform::kMixRate) * 2);
    std::uint32_t noise = 1;
    for (size_t i = 0; i < written.size(); ++i) {
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise on
        // every run. The first value, shifted down, is 15496, which leaves 3496 after the
        // remainder and is stored as -2504. Samples lie between -6000 and 5999, under 0.19 of full
        // scale, leaving room for two voices.
        noise = noise * 1664525u + 1013904223u;
        written[i] = static_cast<std::int16_t>(static_cast<int>(noise >> 16) % 12000 - 6000);
    }
    sf_writef_short(file, written.data(), static_cast<sf_count_t>(written.size() / 2));
    // Closing completes the file, so it has to come before LoadClip opens it.
    sf_close(file);

    ClipPtr kept = platform::LoadClip(path);
    file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // sf_open has filled `info` from the file, so the buffer matches the frames really stored, two
    // samples each.
    std::vector<float> decoded(static_cast<size_t>(info.frames) * 2);
    sf_readf_float(file, decoded.data(), info.frames);
    sf_close(file);
    // Removed before the checks on the loaded clip, so that their failure leaves no file behind.
    std::remove(path.c_str());
    ASSERT_NE(kept, nullptr);
    // Without this the test could pass while comparing floats with floats and never reach the
    // 16-bit path.
    ASSERT_EQ(kept->Format(), platform::SampleFormat::Pcm16);
    ClipPtr asFloat = platform::MakeClip("float", std::move(decoded));

    // Each clip gets a mixer of its own and the same calls at the same blocks, so the sample
    // format is the only thing that differs between the two outputs.
    auto render = [](const ClipPtr& clip) {
        Mixer mixer;
        VoiceId voice = mixer.CreateVoice();
        VoiceId other = mixer.CreateVoice();  // a second, quieter layer of the same clip, a little later
        mixer.SetClip(voice, clip);
        mixer.SetClip(other, clip);
        // 120 blocks of 800 are 96000 frames and the clip has 48000, so the looping voice also
        // crosses its seam, while the other plays its clip once.
        mixer.SetLoop(voice, true);
        mixer.SetVolume(other, 0.3f);
        mixer.Play(voice);
        mixer.PlayAtFrame(other, 1234);
        std::vector<float> out;
        std::vector<float> block(800 * 2);  // one frame at 60 Hz
        for (int b = 0; b < 120; ++b) {
            // Glides on both voices: the second one's are mixed onto the first one's samples.
            if (b == 20) mixer.SetVolume(voice, 0.45f);
            if (b == 30) mixer.SetVolume(other, 0.8f);
            if (b == 40) mixer.Pause(other);
            if (b == 50) mixer.UnPause(other);
            if (b == 70) mixer.SetVolume(voice, 1.0f);
            // Changes are made before the block is rendered, so both runs apply them at the same
            // frame.
            mixer.Render(block.data(), 800);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    };
    const std::vector<float> fromKept = render(kept);
    const std::vector<float> fromFloat = render(asFloat);
    ASSERT_EQ(fromKept.size(), fromFloat.size());
    // Differences are counted and not asserted one by one, so a failure reports its extent.
    // `heard` guards against two silent outputs passing as equal.
    size_t differ = 0, heard = 0;
    for (size_t i = 0; i < fromKept.size(); ++i) {
        differ += fromKept[i] != fromFloat[i];
        heard += fromKept[i] != 0.0f;
    }
    EXPECT_EQ(differ, 0u) << "of " << fromKept.size() << " samples";
    EXPECT_GT(heard, fromKept.size() / 2);
}

}  // namespace
