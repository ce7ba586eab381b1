// The real scene "zorvikon" built headless with the off-screen renderer attached, for the benches that draw
// it; exits the bench when it cannot be built.
#pragma once

#include <cstdlib>

#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/DisplaySetup.h"
#include "app/ZorvikonScene.h"
#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

inline platform::Renderer& StartOffscreenScene(platform::Engine& engine) {
    AppOptions options;
    options.headless = true;
    options.screenshotFile = "unused.png";  // asks for the off-screen renderer
    if (!InstallAudio(engine, options) || !InstallDisplay(engine, options)) std::exit(1);
    RegisterZorvikonScene(engine, options);
    if (!engine.LoadScene(kMainSceneName)) std::exit(1);
    auto* renderer = engine.GetServices().Get<platform::Renderer>();
    if (!renderer) std::exit(1);
    return *renderer;
}
