/*
 * Checks when routines, the coroutines that components own, start, wait, resume, end and get
 * released. Starting one runs it straight to its first wait; after that each `engine->Step` sweeps
 * the waiting routines and resumes those whose wait is over. Tests record events, game times or
 * frame numbers from inside the routines, and count destroyed `Held` locals to see that a stopped
 * routine's frame is really gone. Tests that run several cases reset the engine for each, so time,
 * frame numbers and running routines start anew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "support/EngineFixture.h"

using namespace platform;
using testing_support::EngineFixture;

namespace {

// Something a routine holds; its destructor proves the frame was released.
struct Held {
    // The counter is borrowed and must outlive the routine's frame. Where it is a field of the
    // component itself, that means the frame has to be destroyed before the component is.
    explicit Held(int* released) : released(released) {}
    ~Held() { ++*released; }
    int* released;
};

class Runner : public Component {
  public:
    std::vector<std::string> events;
    int released = 0;
    using Component::StartRoutine;

    Routine WaitThenMark(double seconds) {
        Held held(&released);
        events.push_back("start");
        co_await WaitSeconds(seconds);
        events.push_back("resumed");
    }
    Routine Frames(int count) {
        Held held(&released);
        for (int i = 0; i < count; ++i) {
            events.push_back("frame");
            co_await NextFrame();
        }
        events.push_back("done");
    }
    Routine Forever() {
        Held held(&released);
        for (;;) co_await NextFrame();
    }
};

// Each runner sits on an object of its own, so deactivating or destroying that object touches no
// other routine.
class RoutineTest : public EngineFixture {
  protected:
    Runner& MakeRunner(const std::string& name = "runner") { return Make(name).AddComponent<Runner>(); }
};

TEST_F(RoutineTest, RunsAtOnceToFirstWait) {
    auto& runner = MakeRunner();
    runner.StartRoutine(runner.WaitThenMark(1));
    EXPECT_EQ(runner.events, (std::vector<std::string>{"start"}));
}

// Steps and waits here are binary fractions such as 1/64 and 0.375, which add up without rounding,
// so the times can be compared exactly. With steps of 0.375 the frames fall at 0.375, 0.75 and
// 1.125, and a wait of 1.0 ends on the last of these.
TEST_F(RoutineTest, WaitSecondsResumesOnFirstFrameAtOrAfterDeadline) {
    struct Row {
        const char* name;
        double startAt;  // game time when the wait starts
        double waitSeconds;
        double stepSeconds;
        double expectedResume;
    };
    const Row rows[] = {
        {"exact steps", 0.0, 5.0, 1.0 / 64, 5.0},
        {"start later", 1.5, 5.0, 1.0 / 64, 6.5},
        {"coarse steps pass the deadline", 0.0, 1.0, 0.375, 1.125},
        {"quarter steps", 0.25, 0.5, 0.25, 0.75},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        auto& runner = MakeRunner();
        StepFrames(1, row.stepSeconds);  // first frame at time 0
        while (Now() < row.startAt) engine->Step(row.stepSeconds);
        ASSERT_EQ(Now(), row.startAt);
        runner.StartRoutine(runner.WaitThenMark(row.waitSeconds));
        double resumedAt = -1;
        // Two events mean that the wait is over: "start" and "resumed". The cap keeps a wait that
        // never ends from hanging the test; `resumedAt` then stays at -1 and the comparison fails.
        for (int i = 0; i < 10000 && resumedAt < 0; ++i) {
            engine->Step(row.stepSeconds);
            if (runner.events.size() == 2) resumedAt = Now();
        }
        EXPECT_EQ(resumedAt, row.expectedResume);
    }
}

// The frame steps players meet: sums of them land a hair off whole seconds, or never on them.
constexpr double kPlayerSteps[] = {1.0 / 60, 1.0 / 30, 1.0 / 144, 0.0173};

// The first frame whose time has reached `moment`: at or past it (within the tolerance), and the frame before
// it had not.
::testing::AssertionResult FirstFrameAt(double frameTime, double moment, double step) {
    // Takes the previous frame to lie one `step` earlier, so `step` must be the length of the
    // steps around the moment. The tolerance is applied to both bounds: a frame a hair below a
    // whole second counts as having reached it, and the next frame then does not count as the
    // first.
    if (frameTime >= moment - kTimeTolerance && frameTime - step < moment - kTimeTolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame at " << std::setprecision(12) << frameTime << " s is not the first to reach " << moment
           << " s (step " << step << ")";
}

TEST_F(RoutineTest, ChainedWaitsEndOnTheFirstFrameOfEachDueTimeAndDoNotDrift) {
    struct Ticker : Component {
        std::vector<double> ticks;
        std::vector<double> halves;  // a routine started at every tenth tick, waiting half a second
        Routine Half() {
            co_await WaitSeconds(0.5);
            halves.push_back(GetEngine().Time().time);
        }
        Routine Tick() {
            for (;;) {
                co_await WaitSeconds(1);
                ticks.push_back(GetEngine().Time().time);
                // The routine started here inherits the tick's due time as its starting point.
                // With steps of 0.0173 the tenth tick falls at 10.0167 s; a half second from there
                // would end at 10.5184 s, while the first frame past 10.5 s is at 10.5011 s.
                if (ticks.size() % 10 == 0) StartRoutine(Half());
            }
        }
    };
    constexpr int kSeconds = 600;
    for (double step : kPlayerSteps) {
        SCOPED_TRACE("step " + std::to_string(step));
        ResetEngine();
        auto& ticker = Make("ticker").AddComponent<Ticker>();
        StepFrames(1, step);
        std::uint64_t startFrame = engine->Time().frameCount;
        ticker.StartRoutine(ticker.Tick());
        std::vector<std::uint64_t> tickFrames;
        // The sixtieth half ends after 600.5 s, so all 600 ticks have been recorded by then. One
        // frame number is added per step, which is enough because two ticks are a second apart and
        // the steps are far shorter.
        while (ticker.halves.size() < kSeconds / 10) {
            engine->Step(step);
            if (tickFrames.size() < ticker.ticks.size()) tickFrames.push_back(engine->Time().frameCount);
        }
        for (int k = 1; k <= kSeconds; ++k) {
            ASSERT_TRUE(FirstFrameAt(ticker.ticks[k - 1], k, step)) << "tick " << k;
        }
        for (size_t i = 0; i < ticker.halves.size(); ++i) {
            ASSERT_TRUE(FirstFrameAt(ticker.halves[i], 10.0 * (i + 1) + 0.5, step));
        }
        // Where the step divides a second, each wait of 1 s takes exactly that many frames.
        double perSecond = 1 / step;
        // Steps of 0.0173 give about 57.8 frames a second, so their waits take 57 or 58 frames in
        // turn and have no fixed count to check. The other steps give 60, 30 and 144.
        if (std::abs(perSecond - std::round(perSecond)) > 1e-9) continue;
        auto frames = static_cast<std::uint64_t>(std::round(perSecond));
        for (size_t k = 0; k < kSeconds; ++k) {
            ASSERT_EQ(tickFrames[k] - (k == 0 ? startFrame : tickFrames[k - 1]), frames) << "tick " << k + 1;
        }
    }
}

TEST_F(RoutineTest, AStallPastSeveralDueTimesEndsTheWaitOnceAndCountsOnFromThatFrame) {
    struct Ticker : Component {
        std::vector<double> ticks;
        Routine Tick() {
            for (;;) {
                co_await WaitSeconds(1);
                ticks.push_back(GetEngine().Time().time);
            }
        }
    };
    auto& ticker = Make("ticker").AddComponent<Ticker>();
    StepFrames(1, 1.0 / 60);
    ticker.StartRoutine(ticker.Tick());
    StepFrames(90, 1.0 / 60);  // 1.5 s: one tick
    engine->Step(10);          // a 10 s stall
    StepFrames(150, 1.0 / 60);
    ASSERT_EQ(ticker.ticks.size(), 4u) << "no burst of ticks to catch up";
    EXPECT_TRUE(FirstFrameAt(ticker.ticks[1], 11.5, 1.0 / 60));
    EXPECT_TRUE(FirstFrameAt(ticker.ticks[2], 12.5, 1.0 / 60));
    EXPECT_TRUE(FirstFrameAt(ticker.ticks[3], 13.5, 1.0 / 60));
}

// A delayed destroy follows the same rule as a wait, with the same tolerance. The delay starts at
// time 0, since only the first frame has been stepped, so it is due at 2 s.
TEST_F(RoutineTest, DelayedDestroyGoesOnTheFirstFrameOfItsDueTime) {
    for (double step : kPlayerSteps) {
        SCOPED_TRACE("step " + std::to_string(step));
        ResetEngine();
        StepFrames(1, step);
        auto& doomed = Make("doomed");
        Ref<SceneObject> ref(doomed);
        engine->Destroy(doomed, 2);
        while (ref) engine->Step(step);
        EXPECT_TRUE(FirstFrameAt(Now(), 2, step));
    }
}

// Waits run on game time. While the scale is 0, unscaled time passes the half second and the
// routine stays put; with the scale back at 1, the wait still needs its full length.
TEST_F(RoutineTest, TimeScaleZeroHoldsAWait) {
    auto& runner = MakeRunner();
    StepFrames(1);
    runner.StartRoutine(runner.WaitThenMark(0.5));
    engine->SetTimeScale(0);
    StepFrames(200);
    EXPECT_EQ(runner.events.size(), 1u);
    EXPECT_GT(engine->Time().unscaledTime, 0.5);
    engine->SetTimeScale(1);
    StepSeconds(0.5);
    EXPECT_EQ(runner.events.size(), 2u);
}

// Outside a frame both ways of stopping release the routine within the call. Destroying only marks
// the object, which is why `runner` can still be read for `released` right after it, but no longer
// once the frames have been stepped; there only `ref` is asked.
TEST_F(RoutineTest, StopsAndReleasesWhenObjectDeactivatedOrDestroyed) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "deactivated");
        ResetEngine();
        auto& runner = MakeRunner();
        Ref<Runner> ref(runner);
        // A thousand frames are far more than the test steps, so the routine can end only by being
        // stopped.
        RoutineHandle handle = runner.StartRoutine(runner.Frames(1000));
        StepFrames(3);
        ASSERT_TRUE(handle.IsRunning());
        size_t framesBefore = runner.events.size();
        if (destroy) {
            engine->Destroy(runner.Object());
        } else {
            runner.Object().SetActive(false);
        }
        EXPECT_FALSE(handle.IsRunning());
        EXPECT_EQ(runner.released, 1) << "the frame's locals are destroyed at once";
        StepFrames(3);
        if (!destroy) {
            EXPECT_EQ(runner.events.size(), framesBefore);
            runner.Object().SetActive(true);
            StepFrames(3);
            EXPECT_EQ(runner.events.size(), framesBefore) << "a stopped routine never comes back";
        } else {
            EXPECT_FALSE(ref);
        }
    }
}

// The child waits twice, so it ends in the second step. The parent must go on in that same step,
// not one frame later, and so chaining routines adds no frame of delay.
TEST_F(RoutineTest, AwaitingAnotherRoutineResumesInTheFrameItEnds) {
    struct Waiter : Component {
        std::vector<std::string>* trace;
        Routine Child() {
            trace->push_back("child start");
            co_await NextFrame();
            co_await NextFrame();
            trace->push_back("child end");
        }
        Routine Parent() {
            trace->push_back("parent start");
            co_await StartRoutine(Child());
            trace->push_back("parent resumed");
        }
    };
    std::vector<std::string> trace;
    auto& waiter = Make("w").AddComponent<Waiter>([&](Waiter& w) { w.trace = &trace; });
    StepFrames(1);
    waiter.StartRoutine(waiter.Parent());
    EXPECT_EQ(trace, (std::vector<std::string>{"parent start", "child start"}));
    engine->Step(kStepSeconds);
    EXPECT_EQ(trace.size(), 2u);
    auto frame = engine->Time().frameCount;
    engine->Step(kStepSeconds);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"parent start", "child start", "child end", "parent resumed"}));
    EXPECT_EQ(engine->Time().frameCount, frame + 1);
}

// Two routines that each start the other as they end (a timer's rounds) run on round after round, and the
// frames and records of ended routines, used again for later ones, carry nothing over: a handle to an ended
// routine stays ended while later routines run, and each round's frame holds only its own values.
TEST_F(RoutineTest, RoutinesStartingEachOtherRunEveryRoundAndEndedHandlesStayEnded) {
    struct Relay : Component {
        std::vector<int> rounds;
        std::vector<RoutineHandle> handles;
        int released = 0;
        Routine Tick(int round) {
            Held held(&released);
            int mine = round;  // in this round's frame
            co_await NextFrame();
            rounds.push_back(mine);
            // Round 40 starts nothing, which ends the chain. Rounds 0 to 40 make 41 frames
            // released and 41 handles: the one the test stores and 40 stored here and in `Tock`.
            if (round < 40) handles.push_back(StartRoutine(Tock(round + 1)));
        }
        Routine Tock(int round) {
            Held held(&released);
            // Holds 1 to 5 copies of the round number; round 7, for instance, has three sevens.
            // Reading the last one after the wait shows whether the values survived the
            // suspension.
            std::vector<int> values(static_cast<size_t>(round % 5) + 1, round);  // a frame of another size
            co_await WaitSeconds(0.01);
            rounds.push_back(values.back());
            if (round < 40) handles.push_back(StartRoutine(Tick(round + 1)));
        }
    };
    auto& relay = Make("relay").AddComponent<Relay>();
    relay.handles.push_back(relay.StartRoutine(relay.Tick(0)));
    StepFrames(200);
    std::vector<int> expected;
    for (int round = 0; round <= 40; ++round) expected.push_back(round);
    EXPECT_EQ(relay.rounds, expected);
    EXPECT_EQ(relay.released, 41);
    ASSERT_EQ(relay.handles.size(), 41u);
    for (const RoutineHandle& handle : relay.handles) EXPECT_FALSE(handle.IsRunning());
    // A routine started now, in a record an ended one left, runs while every earlier handle stays ended.
    RoutineHandle running = relay.StartRoutine(relay.Tick(100));
    EXPECT_TRUE(running.IsRunning());
    for (const RoutineHandle& handle : relay.handles) EXPECT_FALSE(handle.IsRunning());
    StepFrames(2);
    EXPECT_FALSE(running.IsRunning());
    EXPECT_EQ(relay.rounds.back(), 100);
}

// The inner routine begins waiting while the sweep that resumed its starter is still going on. If
// that sweep also visited the newcomer, its "next frame" would be over at once and the trace would
// read "inner 2" twice.
TEST_F(RoutineTest, StartedDuringTheSweepRunsToFirstWaitAndNotAgainThatSweep) {
    struct Spawner : Component {
        std::vector<std::string> trace;
        Routine Inner() {
            trace.push_back("inner " + std::to_string(GetEngine().Time().frameCount));
            co_await NextFrame();
            trace.push_back("inner " + std::to_string(GetEngine().Time().frameCount));
        }
        Routine Outer() {
            co_await NextFrame();
            StartRoutine(Inner());
        }
    };
    auto& spawner = Make("s").AddComponent<Spawner>();
    StepFrames(1);  // frame 1
    spawner.StartRoutine(spawner.Outer());
    engine->Step(kStepSeconds);  // frame 2: outer resumes and starts inner
    EXPECT_EQ(spawner.trace, (std::vector<std::string>{"inner 2"}));
    engine->Step(kStepSeconds);
    EXPECT_EQ(spawner.trace, (std::vector<std::string>{"inner 2", "inner 3"}));
}

// The mark comes before the start, yet the routine still runs to its first wait, so stage 1 is
// reached. There it is dropped, stage 2 never comes, and no running routine is left behind.
TEST_F(RoutineTest, DestroyingOwnObjectInCreationStopsRoutineAtFirstWait) {
    struct SelfDestructor : Component {
        int* stage;
        Routine Run() {
            *stage = 1;
            co_await NextFrame();
            *stage = 2;
        }
        void OnCreated() override {
            GetEngine().Destroy(Object());
            StartRoutine(Run());
        }
    };
    int stage = 0;
    Make("doomed").AddComponent<SelfDestructor>([&](SelfDestructor& s) { s.stage = &stage; });
    EXPECT_EQ(stage, 1);
    StepFrames(5);
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(engine->RunningRoutineCount(), 0u);
}

// The condition is asked once before suspending, so a routine with nothing to wait for goes on
// inside `StartRoutine`. The second routine suspends with `hold` set and gets past in the first
// frame that finds it cleared.
TEST_F(RoutineTest, WaitWhileChecksAtOnceThenEachFrame) {
    struct Watcher : Component {
        bool hold = false;
        int passed = 0;
        Routine Watch() {
            co_await WaitWhile([this] { return hold; });
            ++passed;
        }
    };
    auto& watcher = Make("w").AddComponent<Watcher>();
    watcher.StartRoutine(watcher.Watch());
    EXPECT_EQ(watcher.passed, 1) << "a false condition does not suspend";
    watcher.hold = true;
    watcher.StartRoutine(watcher.Watch());
    StepFrames(3);
    EXPECT_EQ(watcher.passed, 1);
    watcher.hold = false;
    StepFrames(1);
    EXPECT_EQ(watcher.passed, 2);
}

// A coroutine's frame must not be destroyed while its code is running, so stopping takes effect at
// the next wait. `released` is 1 after the same step, which shows that the frame does not linger
// until a later one.
TEST_F(RoutineTest, RoutineKillingItsOwnObjectIsStoppedAfterItSuspends) {
    struct Suicide : Component {
        int* released;
        int* steps;
        Routine Run() {
            Held held(released);
            co_await NextFrame();
            GetEngine().Destroy(Object());
            ++*steps;  // still runs: the frame is only destroyed once it suspends
            co_await NextFrame();
            ++*steps;
        }
    };
    int released = 0;
    int steps = 0;
    auto& s = Make("s").AddComponent<Suicide>([&](Suicide& c) {
        c.released = &released;
        c.steps = &steps;
    });
    s.StartRoutine(s.Run());
    StepFrames(1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(steps, 1);
    StepFrames(3);
    EXPECT_EQ(steps, 1) << "nothing after the wait runs";
    EXPECT_EQ(engine->RunningRoutineCount(), 0u);
}

// The waiter lives on another object, so nothing stops it when the worker goes. It has to resume
// in frame 4 in each case, even when the worker is stopped by the end-of-frame hook, after that
// frame's sweep has passed.
TEST_F(RoutineTest, StoppedRoutineWakesItsWaitersInTheFrameItStops) {
    struct Worker : Component {
        bool destroySelf = false;
        Routine Work() {
            for (;;) {
                co_await NextFrame();
                if (destroySelf) GetEngine().Destroy(Object());
            }
        }
    };
    struct Waiter : Component {
        Worker* worker = nullptr;
        std::uint64_t resumedFrame = 0;
        Routine Wait() {
            co_await worker->StartRoutine(worker->Work());
            resumedFrame = GetEngine().Time().frameCount;
        }
    };
    enum class How { StopAfterSweep, DestroyAfterSweep, DestroysItself };
    const std::pair<const char*, How> rows[] = {
        {"stopped after the sweep", How::StopAfterSweep},
        {"its object destroyed after the sweep", How::DestroyAfterSweep},
        {"destroys its own object", How::DestroysItself}};
    constexpr std::uint64_t kStopFrame = 4;
    for (const auto& [name, how] : rows) {
        SCOPED_TRACE(name);
        ResetEngine();
        auto& worker = Make("worker").AddComponent<Worker>();
        auto& waiter = Make("waiter").AddComponent<Waiter>([&](Waiter& w) { w.worker = &worker; });
        StepFrames(1);
        waiter.StartRoutine(waiter.Wait());
        engine->AddFrameHook(FramePhase::EndFrame, [&, how = how](Engine& e) {
            // The hook runs in every frame; this check lets it act in the stop frame alone.
            if (e.Time().frameCount != kStopFrame) return;
            if (how == How::StopAfterSweep) worker.StopAllRoutines();
            if (how == How::DestroyAfterSweep) e.Destroy(worker.Object());
        });
        while (engine->Time().frameCount < kStopFrame) {
            // Set after frame 3 has finished, so the worker sees the flag when it resumes in frame
            // 4 and the self-made stop falls in the same frame as the other two.
            if (how == How::DestroysItself && engine->Time().frameCount + 1 == kStopFrame)
                worker.destroySelf = true;
            engine->Step(kStepSeconds);
        }
        EXPECT_EQ(waiter.resumedFrame, kStopFrame);
        StepFrames(1);
        EXPECT_EQ(waiter.resumedFrame, kStopFrame);
    }
}

// Outside a frame a scene load normally happens at once, but here the caller is a routine whose
// owner the load destroys. The engine waits until the routine suspends or ends and then loads
// before `StartRoutine` returns. From there on `loader` is gone, so the test asks `ref` and the
// engine instead.
TEST_F(RoutineTest, SceneLoadBeforeTheFirstWaitOutsideAFrameWaitsUntilTheRoutineLetsGo) {
    struct Loader : Component {
        std::string* sceneSeen;
        Routine Load(bool wait) {
            GetEngine().LoadScene("next");
            *sceneSeen = GetEngine().CurrentSceneName();  // the owner is still here
            if (wait) co_await NextFrame();
        }
    };
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "suspends" : "ends");
        ResetEngine();
        engine->RegisterScene("next", [](Engine& e) { e.CreateObject("next root"); });
        // Starts with a value that is no scene name, so a routine that never got as far as reading
        // the name shows up as a failure.
        std::string seen = "unset";
        auto& loader = Make("loader").AddComponent<Loader>([&](Loader& l) { l.sceneSeen = &seen; });
        Ref<Loader> ref(loader);
        loader.StartRoutine(loader.Load(wait));
        EXPECT_EQ(seen, "");
        EXPECT_FALSE(ref);
        EXPECT_EQ(engine->CurrentSceneName(), "next");
        EXPECT_NE(engine->FindByName("next root"), nullptr);
        EXPECT_EQ(engine->RunningRoutineCount(), 0u);
    }
}

}  // namespace
