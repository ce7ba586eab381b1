// window_alloc_bench: the game's own heap allocations per frame while it sits idle in a real window. The
// game is built here as the program builds it for a window (configuration, audio device, window, the scene,
// a stage code) and run by the engine's own real-time loop on the display in DISPLAY; every operator new on
// any thread (the audio and network threads included) is counted over a steady stretch after it has settled
// and divided by the frames drawn meanwhile. The display library's own allocations (malloc in the present
// path) are not counted: they are not the program's.
//
//   window_alloc_bench --config FILE --data-dir DIR [--mix CODE] [--settle-seconds S] [--seconds S]
//
// The first interstitial of the start sequence is closed as soon as it is up, through the same control as
// the close button and Escape. Prints one line: allocations, frames, allocations per frame, frames a second.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/CoreSetup.h"
#include "app/DisplaySetup.h"
#include "app/StageShare.h"
#include "app/ZorvikonScene.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

int Usage() {
    std::fprintf(stderr,
                 "Usage: window_alloc_bench --config FILE --data-dir DIR [--mix CODE] [--settle-seconds S] "
                 "[--seconds S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    double settleSeconds = 20, seconds = 20;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--config") {
            options.configFile = value;
        } else if (arg == "--data-dir") {
            options.dataDir = value;
        } else if (arg == "--mix") {
            options.mixCode = value;
        } else if (arg == "--settle-seconds") {
            settleSeconds = std::atof(value.c_str());
        } else if (arg == "--seconds") {
            seconds = std::atof(value.c_str());
        } else {
            return Usage();
        }
    }
    if (options.configFile.empty() || options.dataDir.empty() || settleSeconds < 0 || seconds <= 0)
        return Usage();
    platform::Log::SetMinimumLevel(platform::LogLevel::Warning);

    platform::Engine engine;
    if (!InstallCoreServices(engine, options) || !InstallAudio(engine, options) ||
        !InstallDisplay(engine, options))
        return 1;
    auto* renderer = engine.GetServices().Get<platform::Renderer>();
    if (!renderer || !renderer->HasWindow()) {
        std::fprintf(stderr, "window_alloc_bench: no window (is DISPLAY set to a running X server?)\n");
        return 1;
    }
    RegisterZorvikonScene(engine, options);
    if (!engine.LoadScene(kMainSceneName)) return 1;
    if (!options.mixCode.empty() && !MixStageCode(engine, options.mixCode)) return 1;

    long frames = 0, countedFrames = 0, before = 0, atStart = 0;
    bool counting = false, closedCover = false;
    Clock::time_point countStart;
    engine.RunRealtime([&] {
        double now = engine.Time().time;
        if (!counting) {
            if (auto* network = engine.GetServices().Get<platform::TestAdNetwork>();
                network && network->CoverShowing() && network->CloseCover())
                closedCover = true;
            if (now >= settleSeconds) {
                counting = true;
                countStart = Clock::now();
                before = gAllocations.load(std::memory_order_relaxed);
                atStart = before;
                countedFrames = frames;
            }
        } else if (now >= settleSeconds + seconds) {
            return false;
        }
        ++frames;
        return true;
    });
    long allocations = gAllocations.load(std::memory_order_relaxed) - before;
    long counted = frames - countedFrames;
    double wall = std::chrono::duration<double>(Clock::now() - countStart).count();
    std::printf(
        "window_alloc_bench: %ld allocations in %ld frames in a %d x %d window: %.2f per frame (%.1f fps; "
        "%ld allocations before, while it started and settled%s)\n",
        allocations, counted, renderer->WidthPixels(), renderer->HeightPixels(),
        counted > 0 ? static_cast<double>(allocations) / static_cast<double>(counted) : 0.0,
        wall > 0 ? static_cast<double>(counted) / wall : 0.0, atStart,
        closedCover ? ", the interstitial closed" : "");
    return counted > 0 ? 0 : 1;
}
