// The layered music loop on the off-line audio output: starts, volumes, counts, refusals, the stop sequence,
// the re-arm ahead of each pass and sample-exact seams heard in a recording.
#include "stage/MusicManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/Voice.h"
#include "platform/core/Log.h"
#include "platform/tween/Tween.h"
#include "support/AudioTestSupport.h"

namespace {

using platform::LogLevel;
using platform::Voice;
using testing_support::ImpulseClip;

// Drives a layered music loop by hand-stepped frames and checks it in two ways: through the
// manager's state and log, and through what an offline recording holds. Tests build a small scene,
// step at least one frame so that the manager can read its pass length, and then add or remove
// cats. Impulse clips sound on their first frame and are silent after it, so a non-zero sample in
// a recording marks the start of a pass. Recordings are opened before the first step, which makes
// an index in the file equal to a frame of the audio clock.
const std::string kBadIndex = "Índice da faixa inválido: ";
const std::string kRotationLine = "Rotação do objeto animado ajustada para -135 no eixo Z.";

class MusicLoopTest : public testing_support::AudioEngineFixture {
  protected:
    // One voice per clip, each on its own child object; the voices start loud and looping, as a careless
    // scene might leave them.
    MusicManager& Build(const std::vector<platform::ClipPtr>& clips, bool withAnimation = true) {
        platform::Engine::BuildScope scope(*engine);
        auto& root = Make("MusicLoop");
        std::vector<platform::Ref<Voice>> tracks;
        for (size_t i = 0; i < clips.size(); ++i) {
            auto& layer = Make("layer " + std::to_string(i), &root);
            // Voice i gets clip i, which ties a cat's index to a layer. The initialiser captures i
            // by reference, so it must run before this turn of the loop ends.
            tracks.emplace_back(&layer.AddComponent<Voice>([&](Voice& voice) {
                voice.clip = clips[i];
                voice.loop = true;
            }));
        }
        platform::Tween* spin = nullptr;
        platform::SceneObject* record = nullptr;
        if (withAnimation) {
            record = &Make("record", &root);
            spin = &record->AddComponent<platform::Tween>([](platform::Tween& tween) {
                tween.to = {-360, 0, 0};
                tween.loops = -1;
            });
        }
        return root.AddComponent<MusicManager>([&](MusicManager& music) {
            music.tracks = tracks;
            music.uiAnimation = spin;
            music.uiAnimationObject = record;
        });
    }
    static std::vector<platform::ClipPtr> Impulses(int count, std::int64_t frames) {
        std::vector<platform::ClipPtr> clips;
        for (int i = 0; i < count; ++i) clips.push_back(ImpulseClip(frames));
        return clips;
    }
    // Rounds instead of truncating, because a time such as clock + 0.1 has no exact binary form
    // and could otherwise land one frame early. At 48000 frames a second, 0.1 s gives frame 4800.
    static std::int64_t FrameOf(double clockSeconds) {
        return std::llround(clockSeconds * platform::kMixRate);
    }
};

TEST_F(MusicLoopTest, FirstFrameSilencesEveryVoiceAndReadsThePassLength) {
    MusicManager& music = Build(Impulses(3, 24000));
    StepFrames(1);
    for (auto& track : music.tracks) {
        EXPECT_EQ(track->volume, 0.0f);
        EXPECT_FALSE(track->loop);
        EXPECT_FALSE(track->IsPlaying());
    }
    EXPECT_DOUBLE_EQ(music.TrackDuration(), 0.5);
    EXPECT_FALSE(music.IsMusicPlaying());
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
}

TEST_F(MusicLoopTest, UnusableTrackListsAreRefusedOnTheFirstFrameAndEveryCatAfter) {
    struct Row {
        std::string name;
        std::vector<platform::ClipPtr> clips;
        std::string error;
    };
    // The last two rows hold a usable second clip, which shows that a good later voice does not
    // make up for a bad first one.
    const Row rows[] = {
        {"no voices", {}, "Nenhuma faixa configurada no MusicManager!"},
        {"first voice without a clip",
         {nullptr, ImpulseClip(100)},
         "A primeira faixa do MusicManager não tem clipe!"},
        {"first clip empty",
         {platform::MakeClip("empty", {}), ImpulseClip(100)},
         "O clipe da primeira faixa do MusicManager está vazio!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh engine per row drops the previous scene with its manager; the offline audio has
        // to be installed on it again before Build.
        engine = std::make_unique<platform::Engine>();
        platform::AudioSystem::Install(*engine, platform::AudioSystem::CreateOffline(1024));
        log.Clear();
        MusicManager& music = Build(row.clips);
        StepFrames(1);
        EXPECT_EQ(log.Count(LogLevel::Error, row.error), 1) << testing::PrintToString(log.Texts());
        EXPECT_EQ(music.TrackDuration(), 0.0);
        music.AddCat(0);
        music.RemoveCat(0);
        // One warning from AddCat and one from RemoveCat. Index 0 is refused even where a voice 0
        // exists, since the list as a whole was rejected.
        EXPECT_EQ(log.Count(LogLevel::Warning, kBadIndex + "0"), 2);
        EXPECT_EQ(music.ActiveCats(), 0);
        EXPECT_FALSE(music.IsMusicPlaying());
        for (auto& track : music.tracks) EXPECT_FALSE(track->IsPlaying());
    }
}

TEST_F(MusicLoopTest, FirstCatStartsEveryVoiceATenthOfASecondAheadAndOnlyItsLayerIsHeard) {
    std::string path = dataDir.File("first.wav");
    Audio().StartRecording(path);
    // Distinct levels say which layer sounds where.
    MusicManager& music =
        Build({ImpulseClip(48000, 0.1f), ImpulseClip(48000, 0.2f), ImpulseClip(48000, 0.4f)});
    StepSeconds(0.3);
    double clock = Audio().ClockSeconds();
    music.AddCat(1);
    EXPECT_DOUBLE_EQ(music.ScheduledStartTime(), clock + 0.1);
    EXPECT_TRUE(music.IsMusicPlaying());
    EXPECT_EQ(music.ActiveCats(), 1);
    EXPECT_TRUE(music.uiAnimation->IsPlaying());
    for (size_t i = 0; i < music.tracks.size(); ++i) {
        EXPECT_TRUE(music.tracks[i]->IsPlaying()) << "voice " << i;
        EXPECT_EQ(music.tracks[i]->volume, i == 1 ? 1.0f : 0.0f) << "voice " << i;
    }
    // Covers the start at 0.1 s but not the second pass at 1.1 s, so exactly one impulse can be in
    // the file.
    StepSeconds(0.5);
    Audio().StopRecording();
    auto wav = testing_support::ReadWav(path);
    std::vector<std::int64_t> heard;
    for (std::int64_t f = 0; f < wav.Frames(); ++f)
        if (wav.At(f) != 0.0f) heard.push_back(f);
    ASSERT_EQ(heard, std::vector<std::int64_t>{FrameOf(clock + 0.1)});
    // All three voices start, but the silent ones add nothing: if they leaked, the sample would be
    // 0.1 + 0.2 + 0.4 = 0.7.
    EXPECT_FLOAT_EQ(wav.At(heard[0]), 0.2f);
}

TEST_F(MusicLoopTest, LaterCatsOnlyRaiseTheirLayerAndAreHeardInTime) {
    std::string path = dataDir.File("later.wav");
    Audio().StartRecording(path);
    MusicManager& music = Build({ImpulseClip(48000, 0.1f), ImpulseClip(48000, 0.2f)});  // one-second passes
    StepFrames(1);
    music.AddCat(0);
    double firstStart = music.ScheduledStartTime();
    // The first pass begins 0.1 s after the cat, so this stops about 3.6 s into the song: pass 3
    // began at 3.0 s and the second cat arrives before pass 4.
    StepSeconds(3.7);
    double beforeSecond = music.ScheduledStartTime();
    music.AddCat(1);
    EXPECT_EQ(music.ScheduledStartTime(), beforeSecond) << "no restart";
    EXPECT_EQ(music.ActiveCats(), 2);
    EXPECT_EQ(music.tracks[1]->volume, 1.0f);
    StepSeconds(2.5);
    Audio().StopRecording();
    auto wav = testing_support::ReadWav(path);
    // Pass k starts at firstStart + k seconds: layer 0 alone before the second cat, both after.
    for (int pass = 0; pass < 6; ++pass) {
        std::int64_t frame = FrameOf(firstStart + pass);
        // Pass 3 played its impulse before layer 1 was raised, so it still holds 0.1 alone; from
        // pass 4 on the two add up to 0.3.
        float expected = pass <= 3 ? 0.1f : 0.3f;
        EXPECT_NEAR(wav.At(frame), expected, 1e-6) << "pass " << pass;
    }
}

TEST_F(MusicLoopTest, CountsCatsAndRefusesIndicesOutsideTheVoices) {
    MusicManager& music = Build(Impulses(3, 24000));
    StepFrames(1);
    for (int bad : {-1, 3}) {
        SCOPED_TRACE(bad);
        log.Clear();
        music.AddCat(bad);
        EXPECT_EQ(log.Count(LogLevel::Warning, kBadIndex + std::to_string(bad)), 1);
        EXPECT_EQ(music.ActiveCats(), 0);
        EXPECT_FALSE(music.IsMusicPlaying());
        EXPECT_FALSE(music.tracks[0]->IsPlaying()) << "no voice started";
    }
    music.AddCat(2);
    music.AddCat(2);
    EXPECT_EQ(music.ActiveCats(), 2);
    EXPECT_EQ(music.tracks[2]->volume, 1.0f);
    StepSeconds(0.2);
    music.RemoveCat(2);
    EXPECT_EQ(music.tracks[2]->volume, 0.0f) << "silenced though one cat is still counted";
    EXPECT_EQ(music.ActiveCats(), 1);
    EXPECT_TRUE(music.IsMusicPlaying());
    // Voice 0 never had a cat and still plays at volume 0: the voices run while a cat is counted,
    // so that a layer raised later is already in time.
    EXPECT_TRUE(music.tracks[0]->IsPlaying());
    log.Clear();
    music.RemoveCat(3);
    EXPECT_EQ(log.Count(LogLevel::Warning, kBadIndex + "3"), 1);
    EXPECT_EQ(music.ActiveCats(), 1) << "a refused index changes nothing";
}

TEST_F(MusicLoopTest, LastCatLeavingStopsEverythingAndTurnsTheRecordToRest) {
    std::string path = dataDir.File("stop.wav");
    Audio().StartRecording(path);
    MusicManager& music = Build(Impulses(3, 24000));
    StepFrames(1);
    music.AddCat(0);
    // About 1.2 s into the song with passes of 0.5 s: pass 2 is current and pass 3 is due at 1.5
    // s, so the stop must also cancel what is already scheduled.
    StepSeconds(1.3);  // the pass after this one is already handed to the voices
    music.RemoveCat(0);
    const std::int64_t stopFrame = Audio().ClockFrames();
    EXPECT_FALSE(music.IsMusicPlaying());
    EXPECT_EQ(music.ActiveCats(), 0);
    for (auto& track : music.tracks) EXPECT_FALSE(track->IsPlaying()) << "stopped in the same frame";
    EXPECT_FALSE(music.uiAnimation->IsPlaying());
    auto rest = platform::Quat::FromEulerDegrees({0, 0, -135});
    auto actual = music.uiAnimationObject->GetTransform().WorldRotation();
    // A quaternion and its negative are the same rotation, so the absolute dot product of the two
    // is 1 when they agree, whatever the sign.
    EXPECT_NEAR(std::abs(actual.w * rest.w + actual.x * rest.x + actual.y * rest.y + actual.z * rest.z), 1.0,
                1e-5);
    EXPECT_EQ(log.Count(LogLevel::Info, kRotationLine), 1);
    StepSeconds(1.5);
    Audio().StopRecording();
    auto wav = testing_support::ReadWav(path);
    for (std::int64_t f = stopFrame; f < wav.Frames(); ++f)
        ASSERT_EQ(wav.At(f), 0.0f) << "frame " << f << " sounds after the stop";

    // On an empty stage every valid index runs the stop sequence again.
    log.Clear();
    // Three removals at a count of 0 log the line three times and leave the count at 0, not below
    // it.
    for (int i = 0; i < 3; ++i) music.RemoveCat(i);
    EXPECT_EQ(log.Count(LogLevel::Info, kRotationLine), 3);
    EXPECT_EQ(music.ActiveCats(), 0);
}

TEST_F(MusicLoopTest, WithoutAnimationTheStopSequenceSkipsItSilently) {
    MusicManager& music = Build(Impulses(2, 24000), false);
    StepFrames(1);
    music.AddCat(1);
    music.RemoveCat(1);
    EXPECT_FALSE(music.IsMusicPlaying());
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
}

TEST_F(MusicLoopTest, SongStartsAgainFromItsBeginningAfterTheStageEmpties) {
    std::string path = dataDir.File("again.wav");
    Audio().StartRecording(path);
    MusicManager& music = Build({ImpulseClip(48000, 0.5f)});
    StepFrames(1);
    music.AddCat(0);
    StepSeconds(0.6);
    music.RemoveCat(0);
    // With the wait of 0.6 s this puts the restart about 1.37 s after the first start, off the old
    // grid of one-second passes, so a loop that had merely gone on would have no impulse there.
    StepSeconds(0.77);
    double clock = Audio().ClockSeconds();
    music.AddCat(0);
    EXPECT_DOUBLE_EQ(music.ScheduledStartTime(), clock + 0.1);
    StepSeconds(0.5);
    Audio().StopRecording();
    auto wav = testing_support::ReadWav(path);
    EXPECT_FLOAT_EQ(wav.At(FrameOf(clock + 0.1)), 0.5f) << "the first frame of the song, 0.1 s after the cat";
}

TEST_F(MusicLoopTest, ScheduledStartMovesByExactlyOnePassWhateverTheFrameTiming) {
    // A 12-second song, and one frame near the first boundary that comes 30 ms late.
    MusicManager& music = Build(Impulses(2, 12 * 48000));
    StepFrames(1);
    music.AddCat(0);
    const double first = music.ScheduledStartTime();
    ASSERT_DOUBLE_EQ(music.TrackDuration(), 12.0);
    bool lateFrameDone = false;
    while (Audio().ClockSeconds() < first + 30) {
        double before = music.ScheduledStartTime();
        // Picks one frame that begins in the last 30 ms before the first boundary. It lasts 30 ms
        // longer than a normal step, so it crosses the boundary and ends more than a normal step
        // past it; lateFrameDone keeps it from happening twice.
        bool late = !lateFrameDone && Audio().ClockSeconds() > first + 12 - 0.03;
        engine->Step(late ? kStepSeconds + 0.03 : kStepSeconds);
        lateFrameDone = lateFrameDone || late;
        if (music.ScheduledStartTime() != before) {
            ASSERT_DOUBLE_EQ(music.ScheduledStartTime(), before + 12.0) << "advances by exactly one pass";
        }
        double clock = Audio().ClockSeconds();
        if (clock > first) {
            EXPECT_LT(music.ScheduledStartTime(), clock) << "names the pass now playing";
            EXPECT_LE(clock, music.ScheduledStartTime() + 12.0) << "names the pass now playing";
        }
    }
    // The loop ends just past 30 s, inside the pass that runs from 24 to 36 s.
    EXPECT_DOUBLE_EQ(music.ScheduledStartTime(), first + 24.0);
}

// The seams as heard: every layer an impulse on its first frame with its own binary weight, so each frame of
// the recording tells which layers started on it. Frame times jitter between 10 and 40 ms, and one frame in
// eight is a stall of 150 ms, more than half a pass.
TEST_F(MusicLoopTest, EveryPassOfEveryLayerStartsOnItsNominalFrame) {
    std::string path = dataDir.File("seams.wav");
    Audio().StartRecording(path);
    constexpr int kLayers = 6;
    constexpr std::int64_t kPassFrames = 12000;  // 0.25 s, exact in single precision
    std::vector<platform::ClipPtr> clips;
    float allLayers = 0;
    for (int i = 0; i < kLayers; ++i) {
        // All together stay under the limiter's ceiling, so the recording holds the weights as they are.
        float weight = std::ldexp(1.0f, i - kLayers - 1);
        clips.push_back(ImpulseClip(kPassFrames, weight));
        // The weights run from 2^-7 to 2^-2 and total 63/128 = 0.4921875. Such sums are exact in
        // float, so the recording can be compared with ==, and a shortfall of 2^-7 would name
        // layer 0.
        allLayers += weight;
    }
    MusicManager& music = Build(clips);
    std::mt19937 random(20240);
    std::uniform_real_distribution<double> frameSeconds(0.010, 0.040);
    std::uniform_int_distribution<int> stall(0, 7);
    engine->Step(frameSeconds(random));
    engine->Step(frameSeconds(random));
    for (int i = 0; i < kLayers; ++i) music.AddCat(i);
    const std::int64_t firstFrame = FrameOf(music.ScheduledStartTime());
    constexpr int kPasses = 40;
    int stalls = 0;
    // Runs for 40 passes of 12000 frames, which is 10 s, and a little more, so the impulse of pass
    // 40 is recorded too; that is why the count below is a minimum.
    while (Audio().ClockFrames() < firstFrame + kPasses * kPassFrames + 2048) {
        bool stalled = stall(random) == 0;
        stalls += stalled;
        engine->Step(stalled ? 0.150 : frameSeconds(random));
    }
    ASSERT_GT(stalls, 5);
    Audio().StopRecording();

    auto wav = testing_support::ReadWav(path);
    std::vector<std::int64_t> starts;
    for (std::int64_t f = 0; f < wav.Frames(); ++f) {
        // Skips a frame when both channels are silent. One that sounds on channel 1 alone is kept
        // and fails, since the other channel is what gets compared.
        if (wav.At(f) == 0.0f && wav.At(f, 1) == 0.0f) continue;
        starts.push_back(f);
        EXPECT_EQ(wav.At(f), allLayers) << "frame " << f << ": not every layer started here";
    }
    ASSERT_GE(starts.size(), static_cast<size_t>(kPasses));
    // Counted from firstFrame and not from the pass before, so that a small error in each pass
    // would add up and show. Pass 3 must start at firstFrame + 36000.
    for (size_t pass = 0; pass < starts.size(); ++pass)
        ASSERT_EQ(starts[pass], firstFrame + static_cast<std::int64_t>(pass) * kPassFrames)
            << "pass " << pass;
}

}  // namespace
