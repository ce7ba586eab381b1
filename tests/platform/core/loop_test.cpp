#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

namespace {

// Notes its first frame and each frame step in a shared trace; `onFrame` runs in the step, with its count.
class Tracer : public Component {
  public:
    std::vector<std::string>* trace = nullptr;
    std::string label;
    std::function<void(int)> onFrame;
    int frames = 0;

  protected:
    void OnFirstFrame() override { trace->push_back("first:" + label); }
    void OnFrame() override {
        trace->push_back("frame:" + label);
        if (onFrame) onFrame(++frames);
    }
};

// Nothing to do each frame (as most widgets).
class Idle : public Component {};

class FirstFrameOnly : public Component {
  public:
    int firstFrames = 0;

  protected:
    void OnFirstFrame() override { ++firstFrames; }
};

}  // namespace

// Components that sleep (an inactive object, a disabled component) and wake again step in attach order, as
// do those woken in the middle of a frame: one the frame's pass has not reached yet steps in that frame,
// one it has passed steps from the next, and one attached during the frame has its first frame in the next.
TEST(FrameOrder, ComponentsWokenBeforeOrDuringAFrameStepInAttachOrder) {
    Engine engine;
    std::vector<std::string> trace;
    auto tracer = [&](const std::string& label) -> Tracer& {
        SceneObject& object = engine.CreateObject(label);
        for (int i = 0; i < 3; ++i) object.AddComponent<Idle>();
        return object.AddComponent<Tracer>([&](Tracer& t) {
            t.trace = &trace;
            t.label = label;
        });
    };
    Tracer& early = tracer("early");
    Tracer& waker = tracer("waker");
    Tracer& later = tracer("later");
    Tracer& late = tracer("late");
    late.Object().SetActive(false);
    Tracer* fresh = nullptr;
    waker.onFrame = [&](int frames) {
        if (frames != 5) return;
        early.Object().SetActive(true);
        later.Object().SetActive(true);
        late.Object().SetActive(true);
        fresh = &engine.CreateObject("fresh").AddComponent<Tracer>([&](Tracer& t) {
            t.trace = &trace;
            t.label = "fresh";
        });
    };
    auto frame = [&] {
        trace.clear();
        engine.Step(1.0 / 60);
        return trace;
    };
    using Trace = std::vector<std::string>;
    EXPECT_EQ(frame(), (Trace{"first:early", "first:waker", "first:later", "frame:early", "frame:waker",
                              "frame:later"}));
    // Asleep and awake again before the next frame: back in their places.
    early.SetEnabled(false);
    later.Object().SetActive(false);
    EXPECT_EQ(frame(), (Trace{"frame:waker"}));
    later.Object().SetActive(true);
    early.SetEnabled(true);
    EXPECT_EQ(frame(), (Trace{"frame:early", "frame:waker", "frame:later"}));
    early.Object().SetActive(false);
    later.Object().SetActive(false);
    EXPECT_EQ(frame(), (Trace{"frame:waker"}));
    // The waker's fifth step wakes all three and attaches a fresh one: only `later` is still ahead of it.
    EXPECT_EQ(frame(), (Trace{"frame:waker", "frame:later"}));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(frame(), (Trace{"first:late", "first:fresh", "frame:early", "frame:waker", "frame:later",
                              "frame:late", "frame:fresh"}));
}

// A steady frame visits only the components that do something each frame: a component without a frame step
// of its own leaves the frame's passes once its first frame has run, a sleeping one until it wakes.
TEST(FrameOrder, ComponentsWithNothingToDoEachFrameAreNotVisited) {
    Engine engine;
    SceneObject& widgets = engine.CreateObject("widgets");
    for (int i = 0; i < 200; ++i) widgets.AddComponent<Idle>();
    auto& firstOnly = widgets.AddComponent<FirstFrameOnly>();
    auto& stepping = engine.CreateObject("stepping").AddComponent<Counter>();
    auto& sleeping = engine.CreateObject("sleeping").AddComponent<Counter>();
    sleeping.SetEnabled(false);
    // Disabled and enabled again while it is set up, before it is attached to its object.
    auto& toggled = engine.CreateObject("toggled").AddComponent<Counter>([](Counter& counter) {
        counter.SetEnabled(false);
        counter.SetEnabled(true);
    });
    SceneObject& hidden = engine.CreateObject("hidden");
    hidden.SetActive(false);
    auto& hiddenFirstOnly = hidden.AddComponent<FirstFrameOnly>();
    for (int i = 0; i < 3; ++i) engine.Step(1.0 / 60);
    EXPECT_EQ(engine.SteppedComponentCount(), 2u);
    EXPECT_EQ(firstOnly.firstFrames, 1);
    EXPECT_EQ(stepping.frames, 3);
    EXPECT_EQ(toggled.frames, 3);
    engine.Destroy(toggled.Object());
    EXPECT_EQ(sleeping.frames, 0);
    sleeping.SetEnabled(true);
    hidden.SetActive(true);
    engine.Step(1.0 / 60);
    EXPECT_EQ(sleeping.frames, 1);
    EXPECT_EQ(hiddenFirstOnly.firstFrames, 1);
    EXPECT_EQ(engine.SteppedComponentCount(), 2u);
    // Asleep again and awake again: still stepped, once a frame.
    hidden.SetActive(false);
    sleeping.Object().SetActive(false);
    engine.Step(1.0 / 60);
    sleeping.Object().SetActive(true);
    hidden.SetActive(true);
    engine.Step(1.0 / 60);
    EXPECT_EQ(sleeping.frames, 2);
    EXPECT_EQ(stepping.frames, 6);
    EXPECT_EQ(hiddenFirstOnly.firstFrames, 1);
    EXPECT_EQ(engine.SteppedComponentCount(), 2u);
}
