/*
 * Works out window rectangles in whole numbers from its arguments alone: FitWindow builds a size
 * from whole units of the aspect ratio, while PlaceRemembered clamps a saved rectangle into the
 * first area holding its centre.
 */
#include "platform/render/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace platform {

WindowRect FitWindow(const WindowRect& usable, const WindowShape& shape) {
    int aw = std::max(1, shape.aspectWidth), ah = std::max(1, shape.aspectHeight);
    int maxHeight = static_cast<int>(std::floor(usable.height * shape.maxHeightShare));
    // Whole units keep the ratio exact: 1920 x 1080 with the default shape allows 972 of height,
    // so min(972 / 16, 1920 / 9) = 60 units, a window of 540 x 960.
    int units = std::min(maxHeight / ah, usable.width / aw);
    int width = std::max(units * aw, shape.minWidth);
    int height = std::max(units * ah, shape.minHeight);
    if (units * aw < shape.minWidth || units * ah < shape.minHeight) {
        // The minimum, in the shape's ratio.
        int minUnits = std::max((shape.minWidth + aw - 1) / aw, (shape.minHeight + ah - 1) / ah);
        width = minUnits * aw;
        height = minUnits * ah;
    }
    return {usable.x + (usable.width - width) / 2, usable.y + (usable.height - height) / 2, width, height};
}

std::optional<WindowRect> PlaceRemembered(const WindowRect& remembered,
                                          const std::vector<WindowRect>& usableAreas,
                                          const WindowShape& shape) {
    if (remembered.width <= 0 || remembered.height <= 0 || remembered.width > 100000 ||
        remembered.height > 100000)
        return std::nullopt;
    int cx = remembered.x + remembered.width / 2, cy = remembered.y + remembered.height / 2;
    for (const WindowRect& area : usableAreas) {
        if (!area.Contains(cx, cy)) continue;
        WindowRect placed = remembered;
        // Size comes before position, whose limits depend on it. The inner max keeps each upper
        // bound from falling below the lower one, which std::clamp requires; a window larger than
        // the area then sits at its top-left corner.
        placed.width = std::clamp(placed.width, shape.minWidth, std::max(shape.minWidth, area.width));
        placed.height = std::clamp(placed.height, shape.minHeight, std::max(shape.minHeight, area.height));
        placed.x = std::clamp(placed.x, area.x, std::max(area.x, area.x + area.width - placed.width));
        placed.y = std::clamp(placed.y, area.y, std::max(area.y, area.y + area.height - placed.height));
        return placed;
    }
    return std::nullopt;
}

}  // namespace platform
