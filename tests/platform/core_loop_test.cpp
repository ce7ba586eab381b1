/*
 * Times the engine's two loops. The real-time loop is held against the wall clock at 60 frames per
 * second, the headless loop against game time alone, and frame hooks count the frames in both.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/Engine.h"

using namespace platform;

// The real-time loop sleeps to absolute deadlines, so uneven work per frame does not stretch the mean frame.
TEST(RealtimeLoop, PacesToAbsoluteDeadlines) {
    Engine engine;
    engine.SetTargetFrameRate(60);
    int frames = 0;
    engine.AddFrameHook(FramePhase::Render, [&frames](Engine&) {
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(frames % 3 == 0 ? 9 : 2));
    });
    const int kFrames = 61;
    auto start = std::chrono::steady_clock::now();
    engine.RunRealtime([&frames] { return frames < kFrames; });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double meanFrameMs = seconds * 1000.0 / kFrames;
    EXPECT_NEAR(meanFrameMs, 1000.0 / 60, 1.0);
    // The first frame stands at time 0, so 61 frames span 60 intervals, or 1 second.
    EXPECT_NEAR(engine.Time().unscaledTime, (kFrames - 1) / 60.0, 0.03);
}

TEST(HeadlessLoop, RunsFixedStepsUntilTheGameTimeIsReached) {
    Engine engine;
    int frames = 0;
    engine.AddFrameHook(FramePhase::EndFrame, [&frames](Engine&) { ++frames; });
    engine.RunHeadless(5.0, 0.25);
    // 0.25 is exact in binary, so 20 steps add up to exactly 5.0.
    EXPECT_EQ(engine.Time().time, 5.0);
    EXPECT_EQ(frames, 21);  // 0, 0.25, ..., 5.0
}
