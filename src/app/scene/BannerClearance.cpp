/*
 * Works out every frame how much of the screen's bottom the banner covers, then scales and moves
 * each listed area into the height that is left. BannerOnScreen asks the ad manager's banner view,
 * ReservedPixels turns its answer into a height in pixels, and OnFrame applies that height.
 * Nothing about the banner is kept between frames, so the areas go back to their place by
 * themselves once it has gone.
 */
#include "app/scene/BannerClearance.h"

#include <algorithm>

#include "ads/AdmobManager.h"
#include "platform/ads/AdScreens.h"
#include "platform/ads/AdUnits.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScreenSize.h"
#include "platform/ui/UiRect.h"

using platform::Engine;
using platform::SceneObject;
using platform::UiRect;

std::optional<platform::ScreenRect> BannerOnScreen(Engine& engine) {
    auto* ads = AdmobManager::Instance.Get();
    auto* screen = engine.GetServices().Get<platform::ScreenSize>();
    if (!ads || !screen || !ads->bannerView || !ads->bannerView->IsOnScreen()) return std::nullopt;
    platform::Vec2 pixels{static_cast<float>(screen->widthPixels), static_cast<float>(screen->heightPixels)};
    return platform::StripOnScreen(pixels, ads->bannerView->Size(), ads->bannerView->Placement());
}

float BannerClearance::ReservedPixels() const {
    auto banner = BannerOnScreen(GetEngine());
    auto* screen = GetEngine().GetServices().Get<platform::ScreenSize>();
    if (!banner || !screen) return 0;
    return std::max(0.0f, static_cast<float>(screen->heightPixels) - banner->y);
}

void BannerClearance::OnFrame() {
    float reserved = ReservedPixels();
    // Lookups pair with areas by index, so both lists must have the same length before the loop.
    if (lookups_.size() != areas.size()) lookups_.resize(areas.size());
    for (size_t i = 0; i < areas.size(); ++i) {
        auto* area = areas[i].Get();
        auto* rect = area ? lookups_[i].rect.Of(*area) : nullptr;
        auto* canvas = area ? lookups_[i].path.CanvasOf(*area) : nullptr;
        if (!rect || !canvas) continue;
        float pixelsPerUnit = canvas->Camera().pixelsPerUnit;
        float screenHeight = canvas->ScreenPixels().y;
        float areaHeight = rect->sizeDelta.y * pixelsPerUnit;
        if (pixelsPerUnit <= 0 || areaHeight <= 0) continue;
        // The floor of one pixel keeps the scale above zero. A 1920-pixel screen with a 150-pixel
        // banner leaves 1770, so an area 1920 pixels high gets a scale of about 0.92.
        float free = std::max(1.0f, screenHeight - reserved);
        float scale = std::min(1.0f, free / areaHeight);
        // The area's centre sits at the screen's centre; it moves up just enough to end above the banner.
        float centerY = std::min(screenHeight / 2, free - areaHeight * scale / 2);
        auto& transform = area->GetTransform();
        transform.localScale = {scale, scale, 1};
        // Y grows downward, so a negative value lifts the area. In the same example the centre
        // lies at 885 instead of 960, which is 75 pixels up.
        transform.localPosition = {0, (centerY - screenHeight / 2) / pixelsPerUnit, 0};
    }
}
