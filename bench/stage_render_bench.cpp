// The real scene "zorvikon" with the renderer attached: heap allocations in a steady frame, the cost of the
// per-frame UI walk (the headless render phase: layout, visibility), the CPU cost of drawing the frame
// off-screen at the default window size, and that cost at each quality level; then an hour of play with
// five cats (the turned pictures' memory, the slowest record turn, the memory after it), and the share of a
// frame's drawing spent on widgets that did not change, drawn whole and drawn only where something changed.
//
//   stage_render_bench [--paced [FRAMES]]
// With --paced, only frames drawn 1/60 s apart with the thread asleep between them, as in a window, where
// the caches have cooled since the last frame: the thread's CPU time per step and per drawn frame.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "CountedAllocations.h"
#include "OffscreenScene.h"
#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/DisplaySetup.h"
#include "app/StageCode.h"
#include "app/StageShare.h"
#include "app/ZorvikonScene.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/render/Renderer.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60;

struct Stage {
    Engine engine;
    Renderer* renderer = nullptr;
    Stage() {
        renderer = &StartOffscreenScene(engine);
        // Past the start-up timetable, with a frame drawn so every cache is warm.
        for (int i = 0; i < 600; ++i) engine.Step(kFrameSeconds);
        renderer->DrawFrame(engine);
    }
};

struct MemoryUse {
    double residentMiB = 0, peakMiB = 0;
};

MemoryUse ReadMemoryUse() {
    MemoryUse use;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            long kib = 0;
            if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) use.residentMiB = kib / 1024.0;
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) use.peakMiB = kib / 1024.0;
        }
        std::fclose(status);
    }
    return use;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median over rounds of the mean microseconds per call of `work`.
template <class Work>
double MicrosecondsPerCall(int calls, Work work) {
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < calls; ++i) work();
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
    return Median(rounds);
}

// CPU microseconds per drawn frame while the scene keeps running (the cats bob, the song plays).
double DrawMicroseconds(Stage& stage, int frames) {
    return MicrosecondsPerCall(frames, [&] {
        stage.engine.Step(kFrameSeconds);
        stage.renderer->DrawFrame(stage.engine);
    });
}

// Frames drawn as a window draws them, one every 1/60 s with the thread asleep in between, so the caches
// have cooled as they have in a window: the thread's CPU time per step and per drawn frame, and the walk's
// share of it. Five cats on the stage, the song playing.
void PacedFrames(Stage& stage, int frames) {
    if (!MixStageCode(stage.engine, EncodeStageCode({"1", {0, 1, 2, 3, 4}})))
        std::printf("the stage code was refused\n");
    auto threadMicroseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    };
    // Past the drop, with every pose met twice.
    for (int i = 0; i < 600; ++i) {
        stage.engine.Step(kFrameSeconds);
        stage.renderer->DrawFrame(stage.engine);
    }
    stage.renderer->ResetDrawStats();
    std::vector<double> steps, draws;
    auto next = Clock::now();
    for (int i = 0; i < frames; ++i) {
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
        double started = threadMicroseconds();
        stage.engine.Step(kFrameSeconds);
        double stepped = threadMicroseconds();
        stage.renderer->DrawFrame(stage.engine);
        double drawn = threadMicroseconds();
        steps.push_back(stepped - started);
        draws.push_back(drawn - stepped);
    }
    Renderer::DrawStats d = stage.renderer->Drawing();
    double stepMean = 0, drawMean = 0;
    for (double v : steps) stepMean += v / frames;
    for (double v : draws) drawMean += v / frames;
    std::printf(
        "paced frames (1/60 s apart, %d frames): step %.1f us (median %.1f), drawing %.1f us (median "
        "%.1f), of it the walk %.1f us; %.0f%% of frames changed\n",
        frames, stepMean, Median(steps), drawMean, Median(draws), 1000 * d.walkMilliseconds / frames,
        100.0 * static_cast<double>(d.framesChanged) / static_cast<double>(d.frames));
}

}  // namespace

int main(int argc, char** argv) {
    Log::SetMinimumLevel(LogLevel::Warning);
    Stage stage;
    if (argc > 1 && std::string(argv[1]) == "--walk-only") {  // for profiling the walk alone
        for (int i = 0; i < 2000000; ++i) stage.renderer->RenderPhase(stage.engine);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--paced") {
        PacedFrames(stage, argc > 2 ? std::atoi(argv[2]) : 1200);
        return 0;
    }

    long before = gAllocations.load();
    const int steadyFrames = 1000;
    for (int i = 0; i < steadyFrames; ++i) stage.engine.Step(kFrameSeconds);
    double allocationsPerFrame = static_cast<double>(gAllocations.load() - before) / steadyFrames;

    double stepMicroseconds = MicrosecondsPerCall(2000, [&] { stage.engine.Step(kFrameSeconds); });
    double walkMicroseconds = MicrosecondsPerCall(5000, [&] { stage.renderer->RenderPhase(stage.engine); });

    // Drawn frames while the scene runs, once the caches have met every pose of the idle animations.
    for (int i = 0; i < 1200; ++i) {
        stage.engine.Step(kFrameSeconds);
        stage.renderer->DrawFrame(stage.engine);
    }
    before = gAllocations.load();
    for (int i = 0; i < 600; ++i) {
        stage.engine.Step(kFrameSeconds);
        stage.renderer->DrawFrame(stage.engine);
    }
    double drawAllocations = static_cast<double>(gAllocations.load() - before) / 600;

    // The walk of a drawn frame: the UI walked and its widgets turned into drawing operations.
    stage.renderer->ResetDrawStats();
    for (int i = 0; i < 600; ++i) {
        stage.engine.Step(kFrameSeconds);
        stage.renderer->DrawFrame(stage.engine);
    }
    double drawnWalkMicroseconds = 1000 * stage.renderer->Drawing().walkMilliseconds / 600;

    double stepOnly = MicrosecondsPerCall(300, [&] { stage.engine.Step(kFrameSeconds); });
    double drawn = DrawMicroseconds(stage, 300) - stepOnly;

    std::printf("scene \"zorvikon\", off-screen %d x %d\n", stage.renderer->WidthPixels(),
                stage.renderer->HeightPixels());
    std::printf("heap allocations per steady frame (renderer attached): %.2f (goal: 0)\n",
                allocationsPerFrame);
    std::printf("steady frame (step with the render phase):             %8.2f us\n", stepMicroseconds);
    std::printf("UI walk (render phase, headless):                      %8.2f us (goal: at most 3)\n",
                walkMicroseconds);
    std::printf("heap allocations per drawn frame (scene running):      %.2f (goal: 0)\n", drawAllocations);
    std::printf("UI walk of a drawn frame (widgets to operations):      %8.2f us\n", drawnWalkMicroseconds);
    std::printf(
        "drawing a frame off-screen (CPU):                      %8.1f us (%.1f%% of a 60 fps frame)\n", drawn,
        drawn / (1e6 * kFrameSeconds) * 100);

    auto* settings = stage.engine.GetServices().Get<GraphicsSettings>();
    if (!settings) {
        std::printf("no graphics settings service: quality levels not measured\n");
        return 0;
    }
    double levelMicroseconds[GraphicsSettings::kLevelCount] = {};
    for (int level = 0; level < GraphicsSettings::kLevelCount; ++level) {
        settings->SetQualityLevel(level);
        DrawMicroseconds(stage, 30);  // new sizes and textures settle
        levelMicroseconds[level] = DrawMicroseconds(stage, 200) - stepOnly;
        std::printf("quality %d (%-9s): drawing a frame %8.1f us\n", level,
                    GraphicsSettings::Levels()[level].name, levelMicroseconds[level]);
    }
    std::printf("quality 5 / quality 0 frame cost: %.2f (goal: level 0 clearly cheaper)\n",
                levelMicroseconds[5] / levelMicroseconds[0]);

    // What the quality governor adds on top of the table: level 0 with the screen resolution halved.
    settings->SetQualityLevel(0);
    settings->SetResolution(stage.renderer->WidthPixels() / 2, stage.renderer->HeightPixels() / 2, true);
    DrawMicroseconds(stage, 30);
    double governedZero = DrawMicroseconds(stage, 200) - stepOnly;
    settings->SetResolution(0, 0, true);
    std::printf(
        "quality 0 with the resolution halved (the governor's level 0): %8.1f us, quality 5 / that: %.2f\n",
        governedZero, levelMicroseconds[5] / governedZero);

    // Anti-aliasing by supersampling, at the best level.
    settings->SetQualityLevel(5);
    double noSamples = 0;
    for (int samples : {0, 2, 4, 6}) {
        settings->SetAntiAliasing(samples);
        DrawMicroseconds(stage, 30);
        double cost = DrawMicroseconds(stage, 200) - stepOnly;
        if (samples == 0) noSamples = cost;
        std::printf("quality 5, %d anti-aliasing samples: drawing a frame %8.1f us (%.2f x no samples)\n",
                    samples, cost, cost / noSamples);
    }
    // The shadow map's resolution: each cached shadow is made once, so its cost is in the making.
    settings->SetAntiAliasing(0);

    // An hour of play with five cats at the default level: every frame drawn for the first two minutes, as a
    // window draws them, then every 31st (the record still meets every angle): the turned pictures' cache
    // must stay within its budget and no turned drawing may be slow.
    settings->SetQualityLevel(GraphicsSettings::kLevelCount - 1);
    // Five cats on the stage, so the song plays and the record turns.
    if (!MixStageCode(stage.engine, EncodeStageCode({"1", {0, 1, 2, 3, 4}})))
        std::printf("the stage code was refused: the record may not turn\n");
    const int hourFrames = 60 * 60 * 60;
    // The slowest turn so far was met with supersampling at up to 6 samples, where every turned picture is
    // that many times larger; the hour is played at the default level, with none.
    const double worstSupersampled = stage.renderer->TurnedCache().worstDrawMilliseconds;
    stage.renderer->ResetWorstTurn();
    Renderer::TurnedCacheStats minute, twoMinutes;
    for (int i = 0; i < hourFrames; ++i) {
        stage.engine.Step(kFrameSeconds);
        if (i < 2 * 60 * 60 || i % 31 == 0) stage.renderer->DrawFrame(stage.engine);
        if (i == 60 * 60) minute = stage.renderer->TurnedCache();
        if (i == 2 * 60 * 60) twoMinutes = stage.renderer->TurnedCache();
    }
    Renderer::TurnedCacheStats hour = stage.renderer->TurnedCache();
    MemoryUse afterHour = ReadMemoryUse();
    Renderer::HeldBytes held = stage.renderer->Held();
    std::printf("turned pictures after a minute: %zu, %.1f MiB\n", minute.pictures,
                static_cast<double>(minute.bytes) / (1 << 20));
    std::printf("turned pictures after an hour:  %zu, %.1f MiB (goal: flat)\n", hour.pictures,
                static_cast<double>(hour.bytes) / (1 << 20));
    std::printf("turned pictures made in the second minute (every frame drawn): %llu\n",
                static_cast<unsigned long long>(twoMinutes.made - minute.made));
    std::printf(
        "worst record-turn draw over the hour of play: %.3f ms (goal: at most 0.3); before it, with "
        "the quality levels and supersampling measured: %.3f ms\n",
        hour.worstDrawMilliseconds, worstSupersampled);
    std::printf("memory after the hour: %.1f MiB resident, %.1f MiB at most (this bench, off-screen)\n",
                afterHour.residentMiB, afterHour.peakMiB);
    auto mib = [](std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); };
    std::printf(
        "pixels the renderer holds after the hour: %.1f MiB (pictures %.1f, texts %.1f, shapes %.1f, shadows "
        "%.1f, turned %.1f, kept poses %.1f, canvas and kept layers %.1f)\n",
        mib(held.Total()), mib(held.pictures), mib(held.texts), mib(held.shapes), mib(held.shadows),
        mib(held.turned), mib(held.posed), mib(held.frames));

    // What a frame's drawing spends on widgets whose drawing did not change since the frame before: every
    // frame drawn whole (as before the frame was kept) against only what changed drawn again.
    for (bool whole : {true, false}) {
        stage.renderer->SetRedrawEverything(whole);
        stage.renderer->SetTimeOperations(true);
        for (int i = 0; i < 60; ++i) {
            stage.engine.Step(kFrameSeconds);
            stage.renderer->DrawFrame(stage.engine);
        }
        stage.renderer->ResetDrawStats();
        auto started = Clock::now();
        for (int i = 0; i < 600; ++i) {
            stage.engine.Step(kFrameSeconds);
            stage.renderer->DrawFrame(stage.engine);
        }
        double frameMicroseconds =
            std::chrono::duration<double, std::micro>(Clock::now() - started).count() / 600 - stepOnly;
        Renderer::DrawStats d = stage.renderer->Drawing();
        std::printf(
            "%s: unchanged-draw share %4.1f%% of %.3f ms drawing a frame (goal: at most 10%%; of it "
            "%4.1f%% points unchanged widgets drawn again, %4.1f%% points the static layers copied under "
            "what moved), %4.1f%% of the pixels drawn again, %.0f%% of frames changed, %.0f us a frame with "
            "the walk (timed)\n",
            whole ? "every frame drawn whole     " : "only what changed drawn again",
            d.operationMilliseconds > 0 ? 100 * d.unchangedMilliseconds / d.operationMilliseconds : 0.0,
            d.operationMilliseconds / 600,
            d.operationMilliseconds > 0
                ? 100 * (d.unchangedMilliseconds - d.baseCopyMilliseconds) / d.operationMilliseconds
                : 0.0,
            d.operationMilliseconds > 0 ? 100 * d.baseCopyMilliseconds / d.operationMilliseconds : 0.0,
            d.operationMilliseconds / 600 > 0 ? 100 * d.damagedPixels / d.canvasPixels : 0.0,
            100.0 * static_cast<double>(d.framesChanged) / static_cast<double>(d.frames), frameMicroseconds);
    }
    stage.renderer->SetTimeOperations(false);
    stage.renderer->SetRedrawEverything(false);
    return 0;
}
