// One engine frame with 50 components and 30 routines resuming every frame, beside the same work done as
// plain virtual per-frame calls, measured in the same run. Also counts heap allocations in a steady frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/core/Engine.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size) {  // counts, then defers to malloc
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }  // NOLINT: pairs with the malloc above
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
BENCHMARK(BM_Frame)->Args({50, 0})->Args({50, 30})->Args({80, 0})->Args({50, 0})->Args({50, 30})->Args({80,
                                                                                                        0});

double FrameNanoseconds(int components, int routines) {
    Setup setup(components, routines);
    const int frames = 200000;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) setup.engine.Step(1.0 / 64);
        double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, ns / frames);
    }
    return best;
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

    double base = FrameNanoseconds(50, 0);
    double withRoutines = FrameNanoseconds(50, 30);
    double withVirtuals = FrameNanoseconds(80, 0);
    double perResume = (withRoutines - base) / 30;
    double perVirtual = (withVirtuals - base) / 30;
    long allocations = SteadyFrameAllocations();
    std::printf("\nframe, 50 components:                 %8.1f ns\n", base);
    std::printf("frame, 50 components + 30 routines:    %8.1f ns  (%.2f ns per resume)\n", withRoutines,
                perResume);
    std::printf("frame, 80 components (virtual calls):  %8.1f ns  (%.2f ns per call)\n", withVirtuals,
                perVirtual);
    std::printf("resume / virtual call: %.2f (goal: at most 1.5)\n", perResume / perVirtual);
    std::printf("heap allocations in 1000 steady frames: %ld (goal: 0)\n", allocations);
    benchmark::Shutdown();
    return 0;
}
