/*
 * Feeds frames of chosen lengths to a counter and checks the rate it publishes after each half
 * second of game time. The fixture puts the text on the object first, so that the counter can be
 * given a reference to it. The tests then read both the text and the counter's running sums.
 */
#include "shell/FPSCounter.h"

#include <gtest/gtest.h>

#include "platform/ui/UiText.h"
#include "support/EngineFixture.h"

namespace {

class FPSCounterTest : public testing_support::EngineFixture {
  protected:
    FPSCounterTest() {
        auto& object = Make("Counter");
        text = &object.AddComponent<platform::UiText>([](platform::UiText& t) { t.text = "before"; });
        counter = &object.AddComponent<FPSCounter>(
            [this](FPSCounter& c) { c.theText = platform::Ref<platform::UiText>(text); });
    }
    platform::UiText* text = nullptr;
    FPSCounter* counter = nullptr;
};

TEST_F(FPSCounterTest, PublishesTheMeanOfTheFramesRates) {
    StepFrames(30, 0.010);
    StepFrames(4, 0.045);
    EXPECT_EQ(counter->FPS, 0);  // 34 frames, 480 ms: the interval runs on
    EXPECT_EQ(text->text, "before");
    StepFrames(1, 0.045);                                                  // the 35th frame, 525 ms in
    EXPECT_NEAR(counter->FPS, (30 * 100.0 + 5 * (1 / 0.045)) / 35, 1e-3);  // not 35 / 0.525 = 66.7
    // The mean is (3000 + 111.1) / 35 = 88.9, shown as a whole number.
    EXPECT_EQ(text->text, "89");
    EXPECT_EQ(counter->frames, 0);
    EXPECT_EQ(counter->deltaFps, 0);
    EXPECT_EQ(counter->timeleft, 0.5f);  // the overshoot is dropped
}

TEST_F(FPSCounterTest, MeansBelowOneShowNothing) {
    StepFrames(1, 1.25);
    // 1 / 1.25 is 0.8: the value is still published, but the text is emptied.
    EXPECT_FLOAT_EQ(counter->FPS, 0.8f);
    EXPECT_EQ(text->text, "");
}

TEST_F(FPSCounterTest, ScaledTimeCountsRealRatesAndPausedFramesAreLeftOut) {
    engine->SetTimeScale(0.5);
    StepFrames(64, 1.0 / 32);  // 32 fps real, 1/64 s of game time each: one second of game time is 0.5 s
    EXPECT_FLOAT_EQ(counter->FPS, 32);
    engine->SetTimeScale(0);
    // Paused frames have no game time to divide by.
    StepFrames(10, 1.0 / 32);
    EXPECT_FLOAT_EQ(counter->FPS, 32);
    EXPECT_EQ(counter->frames, 0);
    EXPECT_EQ(text->text, "32");
}

}  // namespace
