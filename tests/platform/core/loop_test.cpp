#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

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

namespace {

// Throws from the step or routine it is told to, every time it runs.
class Thrower : public Component {
  public:
    enum class Where { FirstFrame, Frame, Routine };
    Where where = Where::Frame;
    bool outOfMemory = false;
    bool notStd = false;
    int frames = 0;
    using Component::StartRoutine;

    void Fail() {
        if (outOfMemory) throw std::bad_alloc();
        if (notStd) throw 42;
        throw std::runtime_error("boom");
    }
    Routine FailAfterAFrame() {
        co_await NextFrame();
        Fail();
    }

  protected:
    void OnFirstFrame() override {
        if (where == Where::FirstFrame) Fail();
        if (where == Where::Routine) StartRoutine(FailAfterAFrame());
    }
    void OnFrame() override {
        ++frames;
        if (where == Where::Frame) Fail();
    }
};

class Counter : public Component {
  public:
    int frames = 0;

  protected:
    void OnFrame() override { ++frames; }
};

}  // namespace

TEST(FrameFailures, AThrowingStepIsLoggedWithItsComponentAndObjectAndTheFrameGoesOn) {
    struct Row {
        const char* name;
        Thrower::Where where;
        bool notStd;
        const char* line;
    };
    const Row rows[] = {
        {"frame step", Thrower::Where::Frame, false, "Thrower on 'bad' failed in its frame step: boom"},
        {"first-frame step", Thrower::Where::FirstFrame, false,
         "Thrower on 'bad' failed in its first-frame step: boom"},
        {"routine", Thrower::Where::Routine, false, "Thrower on 'bad' failed in its frame routine: boom"},
        {"not a std::exception", Thrower::Where::Frame, true,
         "Thrower on 'bad' failed in its frame step: an exception that is not a std::exception"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingLogSink log;
        Engine engine;
        auto& thrower = engine.CreateObject("bad").AddComponent<Thrower>([&](Thrower& t) {
            t.where = row.where;
            t.notStd = row.notStd;
        });
        auto& after = engine.CreateObject("after").AddComponent<Counter>();
        for (int i = 0; i < 120; ++i) engine.Step(1.0 / 60);
        EXPECT_EQ(after.frames, 120) << "the components after it step on every frame";
        EXPECT_EQ(thrower.frames, 120) << "and so does the one that failed";
        EXPECT_FALSE(engine.InFrame());
        std::string line = row.line;
        EXPECT_EQ(log.Count(LogLevel::Error, line), 1) << testing::PrintToString(log.Texts());
        if (row.where != Thrower::Where::Frame) {
            EXPECT_EQ(log.Lines().size(), 1u) << "it failed once";
            continue;
        }
        // Failing on every frame: the 1st, 10th and 100th failures are logged, not 120 lines.
        EXPECT_EQ(log.Lines().size(), 3u) << testing::PrintToString(log.Texts());
        EXPECT_EQ(log.Count(LogLevel::Error, line + " (10 failures so far)"), 1);
        EXPECT_EQ(log.Count(LogLevel::Error, line + " (100 failures so far)"), 1);
    }
}

TEST(FrameFailures, RunningOutOfMemoryIsLoggedAndLeavesTheFrame) {
    for (auto where : {Thrower::Where::Frame, Thrower::Where::Routine}) {
        SCOPED_TRACE(where == Thrower::Where::Frame ? "frame step" : "routine");
        RecordingLogSink log;
        Engine engine;
        engine.CreateObject("greedy").AddComponent<Thrower>([&](Thrower& t) {
            t.where = where;
            t.outOfMemory = true;
        });
        EXPECT_THROW(engine.RunHeadless(10, 1.0 / 60), std::bad_alloc);
        EXPECT_LT(engine.Time().time, 0.1);
        EXPECT_FALSE(engine.InFrame()) << "the engine can still shut down";
        ASSERT_EQ(log.Lines().size(), 1u) << testing::PrintToString(log.Texts());
        EXPECT_NE(log.Lines()[0].text.find("Thrower on 'greedy' failed in its "), std::string::npos);
        EXPECT_NE(log.Lines()[0].text.find("; out of memory, the run stops"), std::string::npos);
    }
}
