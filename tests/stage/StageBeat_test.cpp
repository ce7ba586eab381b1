// The stage on the song's beat: placed cats breathe once a beat and the record turns once a bar, both read
// from the audio clock minus the output latency, so a stalled frame or a slowed frame clock leaves them in
// phase with what is heard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/anim/IdleBob.h"
#include "platform/audio/AudioSystem.h"
#include "stage/SongBeat.h"
#include "stage/StageFixture.h"

namespace {

class StageBeatTest : public testing_support::StageFixture {
  protected:
    platform::AudioSystem& Audio() { return *engine->GetServices().Get<platform::AudioSystem>(); }
    // Beats of the song heard now, from the audio clock alone: the first pass began at the loop's start.
    double BeatsFromAudioClock(double runStartSeconds) {
        double heard =
            static_cast<double>(Audio().ClockFrames() - Audio().OutputLatencyFrames()) / platform::kMixRate;
        return (heard - runStartSeconds) * 120.0 / 60.0;
    }
    // The beat phase (0..2, a sway lasts two beats) a placed cat shows, read back from its pose; false on a
    // whole beat, where the pose of beat 0 and that of beat 1 are the same.
    static bool PhaseShown(platform::SceneObject& cat, double& shown) {
        auto& t = cat.GetTransform();
        double sway = t.localRotation.ToEulerDegrees().z;
        if (sway > 180) sway -= 360;
        double s = sway / 5.0;                          // sin(pi b)
        double breath = (t.localScale.y - 1.0) / 0.06;  // sin(2 pi b) = 2 sin cos
        if (std::abs(s) < 1e-3) return false;
        double phase = std::atan2(s, breath / (2 * s)) / std::numbers::pi;  // b mod 2, in (-1, 1]
        shown = phase < 0 ? phase + 2 : phase;
        return true;
    }
    static double PhaseError(double shown, double expected) {
        double e = std::fmod(shown - expected, 2.0);
        if (e > 1) e -= 2;
        if (e < -1) e += 2;
        return std::abs(e);
    }
};

TEST_F(StageBeatTest, CatsAndRecordStayOnTheHeardBeatThroughAStallAndASlowFrameClock) {
    Drag(0, 0);
    ASSERT_TRUE(StepUntil([&] { return music->IsMusicPlaying(); }));
    double runStart = music->ScheduledStartTime();
    StepSeconds(0.5);
    platform::SceneObject* cat = Position(0).FindChild("Cat 0");
    ASSERT_NE(cat, nullptr);
    platform::SceneObject* record = engine->FindByName("Record");
    ASSERT_NE(record, nullptr);
    float recordBefore = record->GetTransform().WorldEulerDegrees().z;
    double beatsBefore = BeatsFromAudioClock(runStart);

    double worstBeats = 0;
    auto measure = [&](int frames, double step) {
        for (int f = 0; f < frames; ++f) {
            StepFrames(1, step);
            double shown = 0;
            if (!PhaseShown(*cat, shown)) continue;
            worstBeats =
                std::max(worstBeats, PhaseError(shown, std::fmod(BeatsFromAudioClock(runStart), 2.0)));
        }
    };
    measure(8, kStepSeconds);
    engine->Step(0.5);  // a stall: one frame half a second long
    measure(1, kStepSeconds);
    measure(16, kStepSeconds);
    engine->SetTimeScale(0.5);  // the game clock runs slow; the song does not
    measure(32, kStepSeconds);
    engine->SetTimeScale(1);
    std::printf("beat phase of a placed cat against the audio clock, through a 0.5 s stall: worst %.4f ms\n",
                worstBeats * 500.0);
    // Poses are taken at whole steps of the beat clock (a frame's worth), so the same ones come back every
    // sway: a cat stays within half a step of the heard beat.
    EXPECT_LT(worstBeats * 500.0, 500.0 / platform::IdleBob::kPoseStepsPerSecond + 0.5)
        << "within half a pose step of the heard beat";

    // The record: a whole turn per bar of four beats, measured from where it stood.
    double turned = (BeatsFromAudioClock(runStart) - beatsBefore) / 4.0 * 360.0;
    double expected = std::fmod(recordBefore - turned, 360.0);
    double shown = record->GetTransform().WorldEulerDegrees().z;
    double error = std::fmod(std::abs(shown - expected), 360.0);
    EXPECT_LT(std::min(error, 360.0 - error), 0.05) << "shown " << shown << ", expected " << expected;
}

TEST_F(StageBeatTest, WithoutTheSongTheStageKeepsItsOwnPace) {
    auto* beat = engine->FindFirst<SongBeat>();
    ASSERT_NE(beat, nullptr);
    double beats = -1;
    EXPECT_FALSE(beat->BeatsHeard(beats)) << "nothing plays yet";
    Drag(0, 0);
    ASSERT_TRUE(StepUntil([&] { return beat->BeatsHeard(beats); }));
    EXPECT_GE(beats, 0);
    EXPECT_LT(beats, 0.2) << "the first beat heard opens the count";
    Tap(PositionAt(0));
    StepFrames(2);
    EXPECT_FALSE(music->IsMusicPlaying());
    EXPECT_FALSE(beat->BeatsHeard(beats));
}

}  // namespace
