// The tween layer: eases, timing on the engine clock, pause and resume, loops, restart and playing backwards.
#include "platform/tween/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/EngineFixture.h"

namespace {

using platform::Ease;
using platform::Tween;
using platform::TweenProperty;

// Degrees between two rotations (q and -q are the same rotation); float quaternions resolve about 0.05
// degrees.
double DegreesBetween(platform::Quat a, platform::Quat b) {
    // For unit quaternions the dot product is the cosine of half the angle, hence the factor 2
    // below. Rounding can lift it just above 1, where acos gives NaN, so it is capped.
    double dot = std::abs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2 * std::acos(std::min(1.0, dot)) * 180 / 3.14159265358979;
}

TEST(EaseTest, EndsAreFixedAndMidpointsHaveTheirShape) {
    struct Row {
        std::string name;
        Ease ease;
        float middle;
    };
    // The middle values follow from the curves: 0.5 squared is 0.25 and cubed 0.125, and the out
    // forms mirror them as 0.75 and 0.875. The in-out forms are symmetric and pass through 0.5.
    const Row rows[] = {
        {"linear", Ease::Linear, 0.5f},           {"in quad", Ease::InQuad, 0.25f},
        {"out quad", Ease::OutQuad, 0.75f},       {"in-out quad", Ease::InOutQuad, 0.5f},
        {"in cubic", Ease::InCubic, 0.125f},      {"out cubic", Ease::OutCubic, 0.875f},
        {"in-out cubic", Ease::InOutCubic, 0.5f}, {"in-out sine", Ease::InOutSine, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(platform::ApplyEase(row.ease, 0), 0);
        EXPECT_FLOAT_EQ(platform::ApplyEase(row.ease, 1), 1);
        EXPECT_NEAR(platform::ApplyEase(row.ease, 0.5f), row.middle, 1e-6);
    }
    // OutBack goes past its goal on the way and must still settle on exactly 1.
    EXPECT_GT(platform::ApplyEase(Ease::OutBack, 0.7f), 1.0f) << "out-back overshoots";
    EXPECT_FLOAT_EQ(platform::ApplyEase(Ease::OutBack, 1), 1);
}

class TweenTest : public testing_support::EngineFixture {
  protected:
    // One turn takes 2 seconds, so each half second adds -90 degrees, and -1 loops means it never
    // ends. It stands still until Play is called.
    Tween& Spinner() {
        return Make("record").AddComponent<Tween>([](Tween& tween) {
            tween.property = TweenProperty::RotationZ;
            tween.to = {-360, 0, 0};
            tween.durationSeconds = 2;
            tween.loops = -1;
        });
    }
    double DegreesFromZ(const Tween& tween, float z) {
        return DegreesBetween(tween.Object().GetTransform().localRotation,
                              platform::Quat::FromEulerDegrees({0, 0, z}));
    }
};

TEST_F(TweenTest, AOneSecondTweenEndsOnTheFirstFrameThatCompletesTheSecond) {
    // The last step does not divide a second evenly, and the others are not exact in binary, so
    // their sums can land just beside 1.
    for (double step : {1.0 / 60, 1.0 / 30, 1.0 / 144, 0.0173}) {
        SCOPED_TRACE("step " + std::to_string(step));
        ResetEngine();
        auto& tween = Make("ribbon").AddComponent<Tween>([](Tween& t) {
            t.property = TweenProperty::Position;
            t.from = {-1000, 0, 0};
            t.durationSeconds = 1;
        });
        StepFrames(7, step);  // started on an uneven time
        const double start = Now();
        tween.Restart();
        while (tween.IsPlaying()) StepFrames(1, step);
        // Together the two bounds pin down one frame. With a step of 0.0173, 57 frames make 0.9861
        // s and 58 make 1.0034 s, so the tween must stop on the 58th.
        EXPECT_GE(Now() - start, 1 - platform::kTimeTolerance);
        EXPECT_LT(Now() - start - step, 1 - platform::kTimeTolerance) << "one frame late";
        // Exact equality: the last frame must give the end value itself, not a value computed from
        // a time slightly past the end.
        EXPECT_EQ(tween.Object().GetTransform().localPosition.x, 0);
    }
}

TEST_F(TweenTest, RotationRunsOnTheClockPausesAndResumesWhereItStopped) {
    Tween& spin = Spinner();
    StepFrames(1);
    spin.Play();
    StepSeconds(0.5);
    EXPECT_LT(DegreesFromZ(spin, -90), 0.1);
    StepSeconds(0.5);
    spin.Pause();
    EXPECT_FALSE(spin.IsPlaying());
    // A tween that measured from its start time alone would count these three seconds and jump on
    // resuming.
    StepSeconds(3);
    EXPECT_LT(DegreesFromZ(spin, -180), 0.1) << "paused";
    EXPECT_DOUBLE_EQ(spin.ElapsedSeconds(), 1.0);
    spin.Play();
    StepSeconds(0.5);
    EXPECT_LT(DegreesFromZ(spin, -270), 0.1) << "resumed where it stopped";
    // 2.5 seconds have been played in all, half a second into the second turn, so the angle is -90
    // again.
    StepSeconds(1.0);
    EXPECT_LT(DegreesFromZ(spin, -90), 0.1) << "into the next turn of an endless loop";
    EXPECT_TRUE(spin.IsPlaying());
}

TEST_F(TweenTest, FiniteYoyoComesBackAndStops) {
    // Alpha runs from 0 to 1, so -1 would show that the callback was never called.
    float alpha = -1;
    Tween& fade = Make("fade").AddComponent<Tween>([&alpha](Tween& tween) {
        tween.property = TweenProperty::Alpha;
        tween.from = {0, 0, 0};
        tween.to = {1, 0, 0};
        // Each pass counts as one loop, so two loops are one way up and one way back.
        tween.loops = 2;
        tween.loopMode = platform::TweenLoopMode::Yoyo;
        tween.applyAlpha = [&alpha](float value) { alpha = value; };
        tween.playOnCreation = true;
    });
    StepFrames(1);
    struct Row {
        double atSeconds;
        float alpha;
    };
    for (Row row : {Row{0.25, 0.25f}, Row{1.0, 1.0f}, Row{1.25, 0.75f}, Row{2.0, 0.0f}}) {
        // The rows give times on the engine clock, so only the part still missing is stepped. At
        // 1.25 s the way back is a quarter done, which gives 0.75.
        StepSeconds(row.atSeconds - Now());
        EXPECT_NEAR(alpha, row.alpha, 1e-5) << "at " << Now() << " s";
    }
    EXPECT_FALSE(fade.IsPlaying());
    StepSeconds(1);
    EXPECT_EQ(alpha, 0.0f);
}

TEST_F(TweenTest, RestartAndPlayBackwardsMoveTheValueBothWays) {
    Tween& slide = Make("slide").AddComponent<Tween>([](Tween& tween) {
        tween.property = TweenProperty::Position;
        tween.to = {8, 4, 0};
        tween.durationSeconds = 1;
    });
    StepFrames(1);
    slide.Play();
    StepSeconds(0.75);
    EXPECT_FLOAT_EQ(slide.Object().GetTransform().localPosition.x, 6);
    slide.PlayBackwards();
    EXPECT_TRUE(slide.IsBackwards());
    StepSeconds(0.25);
    // 0.75 s forwards and 0.25 s backwards leave the tween at half its length, so x is 4 of 8.
    // Turning round must not start from the far end.
    EXPECT_FLOAT_EQ(slide.Object().GetTransform().localPosition.x, 4);
    StepSeconds(1);
    EXPECT_FLOAT_EQ(slide.Object().GetTransform().localPosition.y, 0) << "back at the start";
    EXPECT_FALSE(slide.IsPlaying());
    // Restart must also undo the backward direction: half a second on, x is 4 again, this time on
    // the way up.
    slide.Restart();
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(slide.Object().GetTransform().localPosition.x, 4);
    EXPECT_FALSE(slide.IsBackwards());
}

}  // namespace
