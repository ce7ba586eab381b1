// One engine frame with 50 components and 30 routines resuming every frame, beside the same work done as 30
// more components' per-frame steps, measured in the same run. A per-frame step is more than a virtual call:
// it is the engine's sweep over one more component (its first-frame, destroy, active-in-hierarchy and enabled
// checks) and the virtual OnFrame, which adds one to a counter. Also counts heap allocations in a steady
// frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "CountedAllocations.h"
#include "platform/core/Engine.h"

namespace {

using namespace platform;

volatile long gSink = 0;

class Worker : public Component {
  public:
    long work = 0;
    void OnFrame() override { work += 1; }
    Routine Loop() {
        for (;;) {
            work += 1;
            co_await NextFrame();
        }
    }
    using Component::StartRoutine;
};

struct Setup {
    Engine engine;
    // `routines` of the components each also run one routine that resumes every frame.
    Setup(int components, int routines) {
        for (int i = 0; i < components; ++i) {
            auto& worker = engine.CreateObject("c").AddComponent<Worker>();
            if (i < routines) worker.StartRoutine(worker.Loop());
        }
        for (int i = 0; i < 10; ++i) engine.Step(1.0 / 64);
    }
};

void BM_Frame(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) setup.engine.Step(1.0 / 64);
    benchmark::DoNotOptimize(gSink);
}
BENCHMARK(BM_Frame)->Args({50, 0})->Args({50, 30})->Args({80, 0})->Repetitions(3);

constexpr int kRounds = 9;
constexpr int kFramesPerRound = 50000;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double TimeFrames(Setup& setup) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) setup.engine.Step(1.0 / 64);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           kFramesPerRound;
}

// Each round times the three set-ups back to back, so a busy machine weighs on all of them alike; every
// figure is the median over the rounds, the differences and the ratio taken within each round first.
struct FrameFigures {
    double base = 0, withRoutines = 0, withSteps = 0, perResume = 0, perStep = 0, ratio = 0;
};

FrameFigures MeasureFrames() {
    Setup base(50, 0), withRoutines(50, 30), withSteps(80, 0);
    std::vector<double> bases, routines, steps, perResume, perStep, ratios;
    for (int round = 0; round < kRounds; ++round) {
        double b = TimeFrames(base), r = TimeFrames(withRoutines), s = TimeFrames(withSteps);
        bases.push_back(b);
        routines.push_back(r);
        steps.push_back(s);
        perResume.push_back((r - b) / 30);
        perStep.push_back((s - b) / 30);
        ratios.push_back((r - b) / (s - b));
    }
    return {Median(bases),     Median(routines), Median(steps),
            Median(perResume), Median(perStep),  Median(ratios)};
}

long SteadyFrameAllocations() {
    Setup setup(50, 30);
    long before = gAllocations.load();
    for (int i = 0; i < 1000; ++i) setup.engine.Step(1.0 / 64);
    return gAllocations.load() - before;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    FrameFigures figures = MeasureFrames();
    long allocations = SteadyFrameAllocations();
    std::printf("\nmedians of %d interleaved rounds of %d frames each\n", kRounds, kFramesPerRound);
    std::printf("frame, 50 components:                 %8.1f ns\n", figures.base);
    std::printf("frame, 50 components + 30 routines:    %8.1f ns  (%.2f ns per resume)\n",
                figures.withRoutines, figures.perResume);
    std::printf(
        "frame, 80 components:                  %8.1f ns  (%.2f ns per component step: engine sweep checks + "
        "virtual OnFrame)\n",
        figures.withSteps, figures.perStep);
    std::printf("resume / component step: %.2f (goal: at most 1.5)\n", figures.ratio);
    std::printf("heap allocations in 1000 steady frames: %ld (goal: 0)\n", allocations);
    benchmark::Shutdown();
    return 0;
}
