#include "shell/ZorvikFader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "support/EngineFixture.h"

namespace {

using platform::CurveKey;
using platform::KeyedCurve;
using Fade = ZorvikFader::FadeType;

class ZorvikFaderTest : public testing_support::EngineFixture {
  protected:
    ZorvikFader& AddFader(
        const std::function<void(ZorvikFader&)>& configure = [](ZorvikFader&) {},
        const std::string& name = "Fader") {
        auto& object = Make(name, canvas);
        auto& fader = object.AddComponent<ZorvikFader>([&](ZorvikFader& f) {
            f.fadeColor = {0.2f, 0.4f, 0.6f, 0.5f};
            configure(f);
        });
        fader.onFadeOutComplete.Bind([this] { raisedAt.push_back(Now()); });
        return fader;
    }
    float Alpha(const ZorvikFader& fader) { return fader.fadeImage->color.a; }
    // Alpha after each of `frames` frames.
    std::vector<float> Alphas(const ZorvikFader& fader, int frames, double stepSeconds = kStepSeconds) {
        std::vector<float> alphas;
        for (int i = 0; i < frames; ++i) {
            StepFrames(1, stepSeconds);
            alphas.push_back(Alpha(fader));
        }
        return alphas;
    }

    platform::SceneObject* canvas = &Make("Canvas");
    std::vector<double> raisedAt;
};

TEST_F(ZorvikFaderTest, MakesAStretchedFadeImageInTheFadersColour) {
    auto& fader = AddFader();
    ASSERT_TRUE(fader.fadeImage);
    auto& overlay = fader.fadeImage->Object();
    EXPECT_EQ(overlay.name, "FadeImage");
    EXPECT_EQ(overlay.GetTransform().Parent(), &fader.Object());
    auto* rect = overlay.GetComponent<platform::UiRect>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->anchorMin, (platform::Vec2{0, 0}));
    EXPECT_EQ(rect->anchorMax, (platform::Vec2{1, 1}));
    EXPECT_EQ(rect->sizeDelta, (platform::Vec2{0, 0}));
    EXPECT_EQ(rect->anchoredPosition, (platform::Vec2{0, 0}));
    EXPECT_EQ(fader.fadeImage->color, (platform::Color{0.2f, 0.4f, 0.6f, 0}));
    EXPECT_EQ(ZorvikFader::Instance.Get(), &fader);
}

TEST_F(ZorvikFaderTest, DefaultFadeClearsLinearlyOverOneSecondFromNearlyOpaque) {
    auto& fader = AddFader();
    auto alphas = Alphas(fader, 66);
    // Frame n (from 1) has run n/64 s of the fade: alpha 1 - n/64, exactly 0 from the 64th frame on.
    for (int n = 1; n <= 66; ++n) {
        SCOPED_TRACE(n);
        float expected = n >= 64 ? 0.0f : 1.0f - n / 64.0f;
        EXPECT_NEAR(alphas[n - 1], expected, 1e-6);
    }
    EXPECT_EQ(Alpha(fader), 0.0f);
    EXPECT_EQ(fader.fadeImage->color.r, 0.2f);
    EXPECT_TRUE(raisedAt.empty());
}

TEST_F(ZorvikFaderTest, FadeInOutGoesOpaqueHoldsAndClears) {
    auto& fader = AddFader([](ZorvikFader& f) {
        f.fadeType = Fade::FadeInOut;
        f.duration = 2;
        f.waitTime = 1;
    });
    auto alphas = Alphas(fader, 4 * 64);
    // Frame n (from 1) has run n/64 s: n/64 of the way to opaque, opaque from the 64th frame, the event on
    // the 65th (1 s of game time), held 1 s, then clearing from the 129th frame and clear from the 192nd.
    for (int n = 1; n <= 4 * 64; ++n) {
        float expected = n < 64 ? n / 64.0f : n <= 128 ? 1.0f : n < 192 ? 1.0f - (n - 128) / 64.0f : 0.0f;
        EXPECT_NEAR(alphas[n - 1], expected, 1e-6) << "frame " << n;
    }
    EXPECT_EQ(raisedAt, std::vector<double>{1.0});
    EXPECT_EQ(Alpha(fader), 0.0f);
}

// 60 steps of 1/60 s add up a hair short of 1 s in floating point: the fade still ends on the frame that
// completes its second, at the frame steps players meet.
TEST_F(ZorvikFaderTest, AOneSecondFadeEndsOnTheFirstFrameThatCompletesTheSecond) {
    for (double step : {1.0 / 60, 1.0 / 30, 1.0 / 144, 0.0173}) {
        SCOPED_TRACE("step " + std::to_string(step));
        ResetEngine();
        raisedAt.clear();
        canvas = &Make("Canvas");
        auto& fader = AddFader([](ZorvikFader& f) { f.triggerEvent = ZorvikFader::Events::OnEnable; });
        StepFrames(3, step);
        const double start = Now();
        fader.FadeOut(1);  // its first step, within the call, counts the frame it was called in
        while (raisedAt.empty()) StepFrames(1, step);
        double ran = raisedAt.front() - start;
        EXPECT_GE(ran, 1 - platform::kTimeTolerance);
        EXPECT_LT(ran - step, 1 - platform::kTimeTolerance) << "one frame late";
        EXPECT_EQ(Alpha(fader), 1.0f);
    }
}

TEST_F(ZorvikFaderTest, FadeOutOfZeroIsOpaqueWithinTheCall) {
    auto& fader = AddFader([](ZorvikFader& f) {
        f.triggerEvent = ZorvikFader::Events::OnEnable;
        f.fadeType = Fade(7);
    });
    StepFrames(1);
    EXPECT_EQ(Alpha(fader), 0.0f);  // a type outside 0..2 fires nothing
    fader.FadeOut(0);
    EXPECT_EQ(Alpha(fader), 1.0f);
    EXPECT_EQ(raisedAt, std::vector<double>{0.0});
}

TEST_F(ZorvikFaderTest, CurveOutsideZeroToOneIsClamped) {
    // Overshoots to 1.5 at the middle and dips to -0.5 just before the end.
    KeyedCurve wild({{0, 0, 0, 0}, {0.5f, 1.5f, 0, 0}, {0.9f, -0.5f, 0, 0}, {1, 1, 0, 0}});
    EXPECT_EQ(wild.ValueAt(0.5f), 1.5f);
    EXPECT_EQ(wild.ValueAt(-3), 0.0f);  // ends held
    EXPECT_EQ(wild.ValueAt(7), 1.0f);
    auto& fader = AddFader([&](ZorvikFader& f) {
        f.triggerEvent = ZorvikFader::Events::OnEnable;
        f.fadeType = Fade(-1);
        f.fadeCurve = wild;
    });
    StepFrames(1);
    fader.FadeIn(1);
    auto alphas = Alphas(fader, 64);
    bool sawOpaque = false, sawClear = false;
    for (float a : alphas) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LE(a, 1.0f);
        sawOpaque = sawOpaque || a == 1.0f;
        sawClear = sawClear || a == 0.0f;
    }
    EXPECT_TRUE(sawOpaque && sawClear);
}

TEST_F(ZorvikFaderTest, DefaultCurveIsTheStraightLineWithEndsHeld) {
    KeyedCurve line;
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f}) EXPECT_NEAR(line.ValueAt(t), t, 1e-6) << t;
    EXPECT_EQ(line.ValueAt(-1), 0.0f);
    EXPECT_EQ(line.ValueAt(1.02f), 1.0f);
}

TEST_F(ZorvikFaderTest, OwnImageKeepsItsAlphaAndTakesTheColour) {
    auto& object = Make("Fader", canvas);
    auto& image = object.AddComponent<platform::UiImage>([](platform::UiImage& i) {
        i.color = {1, 1, 1, 0.3f};
    });
    auto& fader = object.AddComponent<ZorvikFader>([](ZorvikFader& f) {
        f.triggerEvent = ZorvikFader::Events::OnEnable;
        f.fadeType = Fade(5);
        f.fadeColor = {0, 0.5f, 1, 1};
    });
    EXPECT_EQ(fader.fadeImage.Get(), &image);
    EXPECT_EQ(object.GetTransform().ChildCount(), 0);
    EXPECT_EQ(image.color, (platform::Color{0, 0.5f, 1, 0.3f}));
}

TEST_F(ZorvikFaderTest, OnEnableRestartsFromTheStartAlphaAndASecondFaderRemovesItself) {
    auto& fader = AddFader([](ZorvikFader& f) {
        f.triggerEvent = ZorvikFader::Events::OnEnable;
        f.fadeType = Fade::FadeOut;
    });
    StepFrames(32);
    float halfway = Alpha(fader);
    EXPECT_GT(halfway, 0.4f);
    EXPECT_LT(halfway, 0.6f);
    fader.Object().SetActive(false);
    StepFrames(10);
    EXPECT_EQ(Alpha(fader), halfway);  // the fade stopped where it was
    fader.Object().SetActive(true);
    EXPECT_NEAR(Alpha(fader), 1 / 64.0f, 1e-6);  // started anew from 0, its first step within the enable
    StepFrames(70);
    EXPECT_EQ(Alpha(fader), 1.0f);
    EXPECT_EQ(raisedAt.size(), 1u);

    AddFader([](ZorvikFader&) {}, "Second");
    StepFrames(1);
    EXPECT_EQ(engine->FindByName("Second"), nullptr);
    EXPECT_EQ(ZorvikFader::Instance.Get(), &fader);
}

}  // namespace
