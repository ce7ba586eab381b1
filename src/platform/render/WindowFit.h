// Where a window of a fixed shape opens: the largest whole-ratio size that fits a display's usable area
// (within a share of its height), or a remembered place brought back onto the screen. Pure arithmetic in
// screen points, so it is tested without a display.
#pragma once

#include <optional>
#include <vector>

namespace platform {

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct WindowShape {
    int aspectWidth = 9, aspectHeight = 16;
    double maxHeightShare = 0.9;  // of the usable area's height
    int minWidth = 360, minHeight = 640;
};

// The largest size of exactly aspectWidth:aspectHeight that fits inside `usable` at no more than the share
// of its height, centred in it; never below the minimum size (which may then overlap the area's edges).
WindowRect FitWindow(const WindowRect& usable, const WindowShape& shape);

// A remembered window on the display whose usable area holds its centre, shrunk to fit that area and moved
// inside it; nothing when no area holds its centre (the display is gone) or the size is not sane.
std::optional<WindowRect> PlaceRemembered(const WindowRect& remembered,
                                          const std::vector<WindowRect>& usableAreas,
                                          const WindowShape& shape);

}  // namespace platform
