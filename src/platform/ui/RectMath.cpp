/*
 * Turns a screen size into a camera and a root frame, and takes screen points back into a frame's
 * units. FitCanvas chooses the scale, CanvasFrame uses it to size the root that child frames are
 * built on, and ScreenToFrameLocal undoes the same scale.
 */
#include "platform/ui/RectMath.h"

#include <algorithm>
#include <cmath>

namespace platform {

CanvasCamera FitCanvas(Vec2 screenPixels, Vec2 referenceUnits, float heightWeight) {
    CanvasCamera camera;
    if (screenPixels.x <= 0 || screenPixels.y <= 0 || referenceUnits.x <= 0 || referenceUnits.y <= 0)
        return camera;
    float weight = std::clamp(heightWeight, 0.0f, 1.0f);
    float logWidth = std::log2(screenPixels.x / referenceUnits.x);
    float logHeight = std::log2(screenPixels.y / referenceUnits.y);
    // Blending the logarithms gives a geometric mean: ratios 4 and 1 at weight 0.5 have logs 2 and
    // 0, which blend to 1, so 2 pixels per unit.
    camera.pixelsPerUnit = std::exp2(logWidth + (logHeight - logWidth) * weight);
    return camera;
}

UiFrame CanvasFrame(Vec2 screenPixels, const CanvasCamera& camera) {
    UiFrame frame;
    float ppu = camera.pixelsPerUnit > 0 ? camera.pixelsPerUnit : 1;
    frame.size = {screenPixels.x / ppu, screenPixels.y / ppu};
    frame.pivot = {0.5f, 0.5f};
    frame.pivotPoint = {frame.size.x * 0.5f, frame.size.y * 0.5f};
    return frame;
}

bool ScreenToFrameLocal(const UiFrame& frame, const CanvasCamera& camera, Vec2 screenPoint,
                        Vec2& localPoint) {
    float unitsX = frame.scale.x * camera.pixelsPerUnit;
    float unitsY = frame.scale.y * camera.pixelsPerUnit;
    // Both values are divisors below; localPoint stays untouched on failure.
    if (unitsX == 0 || unitsY == 0 || !std::isfinite(unitsX) || !std::isfinite(unitsY)) return false;
    Vec2 pivotPixels{camera.originPixels.x + frame.pivotPoint.x * camera.pixelsPerUnit,
                     camera.originPixels.y + frame.pivotPoint.y * camera.pixelsPerUnit};
    localPoint = {(screenPoint.x - pivotPixels.x) / unitsX, (screenPoint.y - pivotPixels.y) / unitsY};
    return true;
}

}  // namespace platform
