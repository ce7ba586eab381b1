// The banner's place on the screen, and the component that keeps the scene's areas clear of it.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/KeptComponent.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/RectMath.h"
#include "platform/ui/UiRect.h"

// The banner's place on the screen while a banner is there; nothing while there is none (not requested,
// hidden, failed or not filled yet).
std::optional<platform::ScreenRect> BannerOnScreen(platform::Engine& engine);

// While a banner is on the screen, the scene's 1080 x 1920 areas fit into the screen above it (moved up, and
// shrunk when there is no room), so the palette at the bottom is never under the banner; without one they
// have the whole screen.
class BannerClearance : public platform::Component {
  public:
    std::vector<platform::Ref<platform::SceneObject>> areas;

    // The screen's pixels the banner takes at the bottom edge (0 while there is none).
    float ReservedPixels() const;

  protected:
    void OnFrame() override;

  private:
    // Each area's rectangle and canvas, found once and kept while the scene keeps its shape.
    struct AreaLookups {
        platform::KeptComponent<platform::UiRect> rect;
        platform::CanvasPath path;
    };
    std::vector<AreaLookups> lookups_;
};
