#include "app/DisplaySetup.h"

#include <memory>

#include "platform/core/Log.h"
#include "platform/input/KeyInput.h"
#include "platform/input/PointerInput.h"
#include "platform/render/Renderer.h"
#include "platform/ui/PointerDispatch.h"
#include "platform/ui/ScreenSize.h"

namespace {

constexpr int kWindowWidthPixels = 540;
constexpr int kWindowHeightPixels = 960;

}  // namespace

bool InstallDisplay(platform::Engine& engine, const AppOptions& options) {
    auto& services = engine.GetServices();
    services.Set(std::make_shared<platform::ScreenSize>(
        platform::ScreenSize{kWindowWidthPixels, kWindowHeightPixels}));
    services.Set(std::make_shared<platform::PointerInput>());

    std::shared_ptr<platform::Renderer> renderer;
    if (!options.headless) {
        renderer = platform::Renderer::OpenWindow("Cat Stage", kWindowWidthPixels, kWindowHeightPixels);
        if (!renderer) return false;
    } else if (!options.screenshotFile.empty() || !options.scriptFile.empty() || options.demo) {
        // Headless pictures come from a software surface; it draws only when a screenshot asks.
        renderer = platform::Renderer::OpenOffscreen(kWindowWidthPixels, kWindowHeightPixels);
        if (!renderer) return false;
    }
    if (renderer) {
        renderer->clearColor = {0.106f, 0.059f, 0.231f, 1};
        services.Set(renderer);
        // Window events must be queued before the dispatcher below takes them, in the same input phase.
        engine.AddFrameHook(platform::FramePhase::Input, [](platform::Engine& e) {
            if (auto* r = e.GetServices().Get<platform::Renderer>()) r->PumpEvents(e);
        });
        engine.AddFrameHook(platform::FramePhase::Render, [](platform::Engine& e) {
            if (auto* r = e.GetServices().Get<platform::Renderer>()) r->RenderPhase(e);
        });
    }
    platform::InstallPointerDispatch(engine);
    platform::InstallKeyInput(engine);
    return true;
}
