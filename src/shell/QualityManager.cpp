/*
 * Steers the graphics quality with two coroutines that take turns: CheckFrameRate samples the
 * frame rate and steps QUALITY_INDEX down, then starts RestartTest, which may step it up once and
 * starts CheckFrameRate again. Both apply a step through UpdateSettings, which writes to the
 * engine's shared GraphicsSettings and refreshes the label. OnFirstFrame has to record the screen
 * size before a level changes the resolution, because level 1 restores it from w and h.
 */
#include "shell/QualityManager.h"

#include <cmath>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/ui/ScreenSize.h"
#include "shell/FPSCounter.h"

namespace {

constexpr int kTargetFrameRate = 60;
constexpr int kCheckingSeconds = 40;
constexpr double kPauseSeconds = 30;

platform::GraphicsSettings& SettingsOf(platform::Engine& engine) {
    auto& services = engine.GetServices();
    if (auto* settings = services.Get<platform::GraphicsSettings>()) return *settings;
    return services.Set(std::make_shared<platform::GraphicsSettings>());
}

}  // namespace

void QualityManager::OnFirstFrame() {
    platform::ScreenSize screen;
    if (auto* size = GetEngine().GetServices().Get<platform::ScreenSize>()) screen = *size;
    w = screen.widthPixels;
    h = screen.heightPixels;
    GetEngine().SetTargetFrameRate(kTargetFrameRate);
    // Displays the starting level without applying it; the settings stay untouched until the first
    // step.
    ShowLevel();
    StartRoutine(CheckFrameRate());
}

platform::Routine QualityManager::CheckFrameRate() {
    while (true) {
        // With TIMER at 5, eight checks bring TOTALTIME to 40 and the ninth pass hands over.
        // Starting the other routine and returning, rather than awaiting it, avoids an ever longer
        // chain of suspended coroutines.
        if (TOTALTIME >= kCheckingSeconds) {
            StartRoutine(RestartTest());
            co_return;
        }
        co_await platform::WaitSeconds(TIMER);
        TOTALTIME += TIMER;
        int fps = MeasuredFps();
        if (fps >= 0 && fps < MIN_FPS && QUALITY_INDEX > 0) {
            --QUALITY_INDEX;
            UpdateSettings();
        }
    }
}

platform::Routine QualityManager::RestartTest() {
    co_await platform::WaitSeconds(kPauseSeconds);
    int fps = MeasuredFps();
    // Level 5 is the ceiling, reached from 4. The strict comparison leaves a dead band: 29.9
    // counts as 29 and lowers the level, while 30.9 counts as 30 and neither lowers nor raises it.
    if (fps > MIN_FPS && QUALITY_INDEX <= 4) {
        ++QUALITY_INDEX;
        UpdateSettings();
    }
    TOTALTIME = 0;
    StartRoutine(CheckFrameRate());
}

int QualityManager::MeasuredFps() {
    FPSCounter* counter = FPSCounter::Instance(GetEngine());
    // With MIN_FPS at 30, -1 fails the tests of both routines, so a missing reading leaves the
    // level alone.
    if (!counter || !std::isfinite(counter->FPS)) return -1;
    // Capped before the cast, since converting a float beyond int's range is undefined behaviour.
    if (counter->FPS >= 1e9f) return 1000000000;
    return counter->FPS <= 0 ? 0 : static_cast<int>(counter->FPS);
}

void QualityManager::UpdateSettings() {
    auto& settings = SettingsOf(GetEngine());
    platform::Log::Info("Quality: level " + std::to_string(QUALITY_INDEX) + " at " +
                        std::to_string(MeasuredFps()) + " frames a second");
    settings.SetQualityLevel(QUALITY_INDEX);
    // Must follow SetQualityLevel, whose level could bring the shadows back.
    if (shadowsHidden_) HideShadows();
    using platform::ShadowResolution;
    switch (QUALITY_INDEX) {
        case 0: {
            // Halves what is drawn now: the set resolution, or the screen's own size when none is set.
            platform::ScreenSize screen;
            if (auto* size = GetEngine().GetServices().Get<platform::ScreenSize>()) screen = *size;
            int currentWidth =
                settings.ResolutionWidth() > 0 ? settings.ResolutionWidth() : screen.widthPixels;
            int currentHeight =
                settings.ResolutionHeight() > 0 ? settings.ResolutionHeight() : screen.heightPixels;
            settings.SetShadowResolution(ShadowResolution::Low);
            settings.SetAntiAliasing(0);
            HideShadows();
            // Integer halves: 1920 by 1080 becomes 960 by 540.
            settings.SetResolution(currentWidth / 2, currentHeight / 2, true);
            break;
        }
        case 1:
            settings.SetShadowResolution(ShadowResolution::Low);
            settings.SetAntiAliasing(0);
            HideShadows();
            // Returns to the recorded size, which undoes level 0's halving on the way up.
            settings.SetResolution(w, h, true);
            break;
        case 2:
            settings.SetShadowResolution(ShadowResolution::Low);
            settings.SetAntiAliasing(0);
            HideShadows();
            break;
        case 3:
            settings.SetShadowResolution(ShadowResolution::Low);
            settings.SetAntiAliasing(2);
            HideShadows();
            break;
        case 4:
            settings.SetAntiAliasing(6);
            settings.SetShadowResolution(ShadowResolution::Low);
            break;
        default:
            break;
    }
    ShowLevel();
}

void QualityManager::HideShadows() {
    shadowsHidden_ = true;
    for (auto& light : SettingsOf(GetEngine()).Lights()) light.shadows = platform::ShadowType::None;
}

void QualityManager::ShowLevel() {
    if (qualityUIText) qualityUIText->text = std::to_string(QUALITY_INDEX);
}
