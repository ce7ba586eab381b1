/*
 * Chooses how a run is shown and fed with input, and carries the window's place from one run to
 * the next through the preferences. InstallDisplay picks a window, an off-screen surface or no
 * renderer at all from the options, registers the result as a service and ties it to the frame
 * loop with hooks. It looks up the preferences and the app services, so both must be registered
 * before it for their part to take effect. RememberWindowPlace writes the same keys that the next
 * windowed run reads before it opens.
 */
#include "app/DisplaySetup.h"

#include <memory>

#include "platform/core/Log.h"
#include "platform/input/Clipboard.h"
#include "platform/input/FileDrops.h"
#include "platform/input/KeyInput.h"
#include "platform/input/PointerInput.h"
#include "platform/render/FontMetrics.h"
#include "platform/render/Renderer.h"
#include "platform/services/AppServices.h"
#include "platform/services/Preferences.h"
#include "platform/ui/PointerDispatch.h"
#include "platform/ui/ScreenSize.h"

namespace {

// The off-screen picture's size, and the window's before it learns its display.
constexpr int kWindowWidthPixels = 540;
constexpr int kWindowHeightPixels = 960;
// The stage's hint text (27 units of the 1920-unit-high layout) stays readable down to a third of 1080 x
// 1920.
constexpr int kMinWindowWidth = 360;
// At this height 27 layout units come to 27 * 640 / 1920 = 9 pixels.
constexpr int kMinWindowHeight = 640;

// These keys are shared by the reading and the writing code below; renaming one loses the place
// saved by earlier runs.
constexpr const char* kWindowXKey = "window.x";
constexpr const char* kWindowYKey = "window.y";
constexpr const char* kWindowWidthKey = "window.width";
constexpr const char* kWindowHeightKey = "window.height";
constexpr const char* kWindowFullscreenKey = "window.fullscreen";

platform::WindowOpening WindowOpeningFromPreferences(const platform::Preferences* prefs) {
    platform::WindowOpening opening;
    opening.shape.minWidth = kMinWindowWidth;
    opening.shape.minHeight = kMinWindowHeight;
    // Both sizes must be stored before a place counts as remembered; otherwise `remembered` and
    // `fullscreen` keep their defaults, as on a first run or with no preferences at all.
    if (prefs && prefs->HasKey(kWindowWidthKey) && prefs->HasKey(kWindowHeightKey)) {
        opening.remembered =
            platform::WindowRect{prefs->GetInt(kWindowXKey), prefs->GetInt(kWindowYKey),
                                 prefs->GetInt(kWindowWidthKey), prefs->GetInt(kWindowHeightKey)};
        opening.fullscreen = prefs->GetInt(kWindowFullscreenKey) == 1;
    }
    return opening;
}

}  // namespace

void RememberWindowPlace(platform::Engine& engine) {
    auto* renderer = engine.GetServices().Get<platform::Renderer>();
    auto* prefs = engine.GetServices().Get<platform::Preferences>();
    platform::WindowRect place;
    bool fullscreen = false;
    if (!renderer || !prefs || !renderer->WindowPlace(place, fullscreen)) return;
    // The chain stops at the first key that fails, so the keys before it may already hold the new
    // place while the rest keep the old one.
    bool saved = prefs->SetInt(kWindowXKey, place.x) && prefs->SetInt(kWindowYKey, place.y) &&
                 prefs->SetInt(kWindowWidthKey, place.width) &&
                 prefs->SetInt(kWindowHeightKey, place.height) &&
                 prefs->SetInt(kWindowFullscreenKey, fullscreen ? 1 : 0);
    if (!saved) platform::Log::Warning("Could not remember the window's place");
}

bool InstallDisplay(platform::Engine& engine, const AppOptions& options) {
    auto& services = engine.GetServices();
    services.Set(std::make_shared<platform::ScreenSize>(
        platform::ScreenSize{kWindowWidthPixels, kWindowHeightPixels}));
    services.Set(std::make_shared<platform::PointerInput>());
    services.Set(std::make_shared<platform::FileDrops>());
    // Converted to the base type first, so the service is registered as TextMeasure and not as
    // FontMetrics.
    services.Set(std::shared_ptr<platform::TextMeasure>(std::make_shared<platform::FontMetrics>()));

    std::shared_ptr<platform::Renderer> renderer;
    if (!options.headless) {
        renderer = platform::Renderer::OpenWindow(
            "Cat Stage", WindowOpeningFromPreferences(services.Get<platform::Preferences>()));
        if (!renderer) return false;
        // Where the launcher is missing, the display's own opener may still reach a browser.
        if (auto* app = services.Get<platform::AppServices>())
            app->fallbackOpener = platform::OpenAddressThroughDisplay;
    } else if (!options.screenshotFile.empty() || !options.scriptFile.empty() || options.demo) {
        // Headless pictures come from a software surface; it draws only when a screenshot asks.
        renderer = platform::Renderer::OpenOffscreen(kWindowWidthPixels, kWindowHeightPixels);
        if (!renderer) return false;
    }
    // The desktop clipboard goes with a real window, so this waits until one is open. Headless
    // runs, off-screen ones included, get a clipboard of their own in memory and leave the user's
    // alone.
    if (renderer && !options.headless)
        services.Set(platform::OpenDesktopClipboard());
    else
        services.Set(std::shared_ptr<platform::Clipboard>(std::make_shared<platform::MemoryClipboard>()));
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
    // Installed even without a renderer, so a headless run that draws nothing still has its
    // pointer and key handling.
    platform::InstallPointerDispatch(engine);
    platform::InstallKeyInput(engine);
    return true;
}
