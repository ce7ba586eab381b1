/*
 * Checks the animation components by stepping a test engine and reading what they write to
 * transforms and images. AnimationController is the shared store: tests set named parameters on
 * it, and IdleBob and ToggleSprite on the same object pick them up on later frames. ParticleBurst
 * and AngleSwing run from their own settings and the passing of time. The idle pose maths is also
 * tested without an engine, through static functions that take the time as an argument.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/anim/AngleSwing.h"
#include "platform/anim/AnimationController.h"
#include "platform/anim/IdleBob.h"
#include "platform/anim/ParticleBurst.h"
#include "platform/anim/ToggleSprite.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/ui_support.h"
#include "support/EngineFixture.h"

using namespace platform;

namespace {

class AnimTest : public testing_support::EngineFixture {};

TEST_F(AnimTest, ControllerKeepsTypedParametersAndFallsBackForOthers) {
    auto& controller = Make("Cat").AddComponent<AnimationController>();
    controller.SetBool("on", true);
    controller.SetFloat("offset", 0.75f);
    controller.SetInt("state", 3);
    EXPECT_TRUE(controller.GetBool("on"));
    EXPECT_FLOAT_EQ(controller.GetFloat("offset"), 0.75f);
    EXPECT_EQ(controller.GetInt("state"), 3);
    EXPECT_FLOAT_EQ(controller.GetFloat("missing", -1), -1);
    // "offset" holds the float 0.75, so the int read gives the fallback 9 rather than a rounded 0
    // or 1.
    EXPECT_EQ(controller.GetInt("offset", 9), 9) << "a float is not read as an int";
    EXPECT_FALSE(controller.HasParameter("missing"));
    controller.SetFloat("on", 2.0f);  // a parameter can change type
    // Setting "on" as a float replaced the bool, so this read falls back to false instead of
    // finding the earlier true.
    EXPECT_FALSE(controller.GetBool("on"));
    EXPECT_FLOAT_EQ(controller.GetFloat("on"), 2.0f);
}

TEST_F(AnimTest, IdleBobUsesTheOffsetAsItsPhase) {
    // An offset of a quarter cycle is the same pose a quarter period later.
    Vec3 shifted, later;
    float shiftedAngle = 0, laterAngle = 0;
    // With a period of 2 seconds, an offset of 0.25 is worth 0.5 seconds, so 1.0 s with the offset
    // and 1.5 s without it are the same moment of the cycle.
    IdleBob::PoseAt(1.0, 0.25f, 2.0f, 0.1f, 4.0f, shifted, shiftedAngle);
    IdleBob::PoseAt(1.5, 0.0f, 2.0f, 0.1f, 4.0f, later, laterAngle);
    EXPECT_NEAR(shifted.y, later.y, 1e-5);
    EXPECT_NEAR(shiftedAngle, laterAngle, 1e-4);

    auto makeCat = [&](const char* name, float offset) -> SceneObject& {
        auto& cat = Make(name);
        // The controller and its offset are in place before the bob is added, so the bob's first
        // frame already has them.
        cat.AddComponent<AnimationController>().SetFloat("offset", offset);
        cat.AddComponent<IdleBob>([](IdleBob& bob) { bob.periodSeconds = 2; });
        return cat;
    };
    auto& still = makeCat("A", 0);
    auto& ahead = makeCat("B", 0.25f);
    StepFrames(20);
    Vec3 expected;
    float angle = 0;
    // The component shows poses at stepped times, so the expected pose goes through PoseTime too.
    // The default-built IdleBob supplies the squash and sway that the cats left unchanged.
    IdleBob::PoseAt(IdleBob::PoseTime(Now(), 2), 0.25f, 2, IdleBob().squash, IdleBob().swayDegrees, expected,
                    angle);
    EXPECT_FLOAT_EQ(ahead.GetTransform().localScale.y, expected.y);
    EXPECT_NE(ahead.GetTransform().localScale.y, still.GetTransform().localScale.y);
    EXPECT_EQ(ahead.GetTransform().localPosition, (Vec3{0, 0, 0})) << "breathing never moves the cat";
}

TEST(IdleBobPoses, PosesComeBackToTheBitEverySwayAndStayWithinHalfAStep) {
    const double step = 1.0 / IdleBob::kPoseStepsPerSecond;
    for (float period : {0.5f, 1.6f}) {
        SCOPED_TRACE(period);
        // Times a frame clock meets, with a little jitter, over three sways and from far into a long session.
        for (double start : {0.0, 3600.0 * 7}) {
            for (int frame = 0; frame < 3 * 120 * period; ++frame) {
                // The jitter adds up to 6.6 ms to frames 16.7 ms apart, so the times fall at
                // varying places between two pose steps.
                double t = start + frame / 60.0 + (frame % 7) * 0.0011;
                double posed = IdleBob::PoseTime(t, period);
                double sway = 2.0 * period;
                // The posed time may lie whole sways away from t, so the difference is taken
                // within one sway and folded around zero: with a sway of 1.0, a remainder of 0.99
                // counts as -0.01.
                double off = std::fmod(t - posed, sway);
                if (off > sway / 2) off -= sway;
                EXPECT_LE(std::abs(off), step / 2 + 1e-9) << t;
                Vec3 now, later;
                float nowAngle = 0, laterAngle = 0;
                IdleBob::PoseAt(posed, 0.3f, period, 0.06f, 5, now, nowAngle);
                IdleBob::PoseAt(IdleBob::PoseTime(t + sway, period), 0.3f, period, 0.06f, 5, later,
                                laterAngle);
                // Compared without a tolerance, so t and t + sway must land on the same pose step
                // even seven hours in.
                ASSERT_EQ(now, later) << "the same pose one sway later, at " << t;
                ASSERT_EQ(nowAngle, laterAngle) << t;
            }
        }
    }
}

TEST_F(AnimTest, ToggleSpriteFollowsTheOnParameter) {
    auto& button = Make("Toggle");
    auto& image = button.AddComponent<UiImage>();
    auto& controller = button.AddComponent<AnimationController>();
    button.AddComponent<ToggleSprite>([](ToggleSprite& t) {
        t.onSprite = "on.svg";
        t.offSprite = "off.svg";
    });
    StepFrames(1);
    // "on" has not been set yet, and a missing parameter counts as off.
    EXPECT_EQ(image.sprite, "off.svg");
    controller.SetBool("on", true);
    StepFrames(1);
    EXPECT_EQ(image.sprite, "on.svg");
}

TEST_F(AnimTest, BurstSparklesFlyOutFadeAndSettle) {
    auto& canvas = ui_support::MakeCanvas(*engine, 200, 200, 200, 200);
    auto& effect = Make("Effect", &canvas.Object());
    effect.AddComponent<ParticleBurst>([](ParticleBurst& b) {
        b.sparkleCount = 6;
        b.lifetimeSeconds = 0.5f;
        b.ringSprite = "ring.svg";
    });
    // One ring and six sparkles, present before any frame is stepped. The ring is child 0, so the
    // sparkles start at child 1.
    ASSERT_EQ(effect.GetTransform().ChildCount(), 7);
    auto& sparkle = *effect.GetTransform().Child(1);
    StepFrames(1);
    float nearDistance =
        std::hypot(sparkle.GetTransform().localPosition.x, sparkle.GetTransform().localPosition.y);
    // Half of the 0.5 second lifetime, so the sparkle is under way and partly faded.
    StepSeconds(0.25);
    float farDistance =
        std::hypot(sparkle.GetTransform().localPosition.x, sparkle.GetTransform().localPosition.y);
    EXPECT_GT(farDistance, nearDistance + 50);
    EXPECT_LT(sparkle.GetComponent<UiImage>()->color.a, 1.0f);
    // Brings the total past 0.55 seconds, beyond the lifetime. Sparkles are then switched off,
    // while the ring is checked for zero alpha.
    StepSeconds(0.3);
    EXPECT_FALSE(sparkle.IsActiveSelf()) << "a spent sparkle is hidden until the effect is destroyed";
    EXPECT_FLOAT_EQ(effect.GetTransform().Child(0)->GetComponent<UiImage>()->color.a, 0);
}

TEST_F(AnimTest, AngleSwingTurnsAtItsRateTowardsTheConditionsAngle) {
    bool playing = false;
    auto& arm = Make("Arm");
    auto& swing = arm.AddComponent<AngleSwing>([&](AngleSwing& s) {
        s.condition = [&] { return playing; };
        s.onDegrees = -32;
        s.offDegrees = 0;
        s.degreesPerSecond = 64;
    });
    StepFrames(1);
    playing = true;
    // 64 degrees per second for 0.25 seconds is 16 degrees, half of the way to -32.
    StepSeconds(0.25);
    EXPECT_FLOAT_EQ(swing.CurrentDegrees(), -16);
    // A full second would allow 64 degrees more, so this checks that the arm stops at its target.
    StepSeconds(1);
    EXPECT_FLOAT_EQ(swing.CurrentDegrees(), -32);
    EXPECT_NEAR(arm.GetTransform().localRotation.ToEulerDegrees().z, -32, 1e-3);
    playing = false;
    // Turning back uses the same rate: 0.125 seconds give 8 degrees, from -32 to -24.
    StepSeconds(0.125);
    EXPECT_FLOAT_EQ(swing.CurrentDegrees(), -24);
}

}  // namespace
