#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/core/Engine.h"

using namespace platform;

// The real-time loop sleeps to absolute deadlines, so uneven work per frame does not stretch the mean frame.
// A busy machine can deschedule a run, so the best of three runs is judged.
TEST(RealtimeLoop, PacesToAbsoluteDeadlines) {
    const int kFrames = 61;
    double bestErrorMs = 1e9, bestMeanMs = 0;
    for (int attempt = 0; attempt < 3 && bestErrorMs > 1.0; ++attempt) {
        Engine engine;
        engine.SetTargetFrameRate(60);
        int frames = 0;
        engine.AddFrameHook(FramePhase::Render, [&frames](Engine&) {
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(frames % 3 == 0 ? 9 : 2));
        });
        auto start = std::chrono::steady_clock::now();
        engine.RunRealtime([&frames] { return frames < kFrames; });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double meanMs = seconds * 1000.0 / kFrames;
        if (std::abs(meanMs - 1000.0 / 60) < bestErrorMs) {
            bestErrorMs = std::abs(meanMs - 1000.0 / 60);
            bestMeanMs = meanMs;
        }
    }
    EXPECT_NEAR(bestMeanMs, 1000.0 / 60, 1.0);
}

TEST(HeadlessLoop, RunsFixedStepsUntilTheGameTimeIsReached) {
    Engine engine;
    int frames = 0;
    engine.AddFrameHook(FramePhase::EndFrame, [&frames](Engine&) { ++frames; });
    engine.RunHeadless(5.0, 0.25);
    EXPECT_EQ(engine.Time().time, 5.0);
    EXPECT_EQ(frames, 21);  // 0, 0.25, ..., 5.0
}
