#include "shell/FPSCounter.h"

#include <cstdio>

void FPSCounter::OnFirstFrame() { timeleft = updateInterval; }

void FPSCounter::OnFrame() {
    const auto& time = GetEngine().Time();
    // A frame that took no game time (paused) has no rate of its own.
    if (time.deltaTime <= 0) return;
    timeleft -= static_cast<float>(time.deltaTime);
    deltaFps += static_cast<float>(time.timeScale / time.deltaTime);
    ++frames;
    if (timeleft > 0) return;

    FPS = deltaFps / static_cast<float>(frames);
    if (theText) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.0f", FPS);
        theText->text = FPS < 1 ? "" : shown;
    }
    timeleft = updateInterval;
    deltaFps = 0;
    frames = 0;
}
