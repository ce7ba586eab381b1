#include "platform/ui/RectMath.h"

#include <algorithm>
#include <cmath>

namespace platform {

ScreenRect ScreenRect::Intersect(const ScreenRect& other) const {
    float left = std::max(x, other.x);
    float top = std::max(y, other.y);
    float right = std::min(Right(), other.Right());
    float bottom = std::min(Bottom(), other.Bottom());
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

CanvasCamera FitCanvas(Vec2 screenPixels, Vec2 referenceUnits, float heightWeight) {
    CanvasCamera camera;
    if (screenPixels.x <= 0 || screenPixels.y <= 0 || referenceUnits.x <= 0 || referenceUnits.y <= 0)
        return camera;
    float weight = std::clamp(heightWeight, 0.0f, 1.0f);
    float logWidth = std::log2(screenPixels.x / referenceUnits.x);
    float logHeight = std::log2(screenPixels.y / referenceUnits.y);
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

UiFrame ChildFrame(const UiFrame& parent, const RectLayout& layout, Vec2 localOffset, Vec2 localScale) {
    // The parent's own units, measured from its pivot.
    Vec2 parentMin{-parent.pivot.x * parent.size.x, -parent.pivot.y * parent.size.y};
    Vec2 anchorMinPoint{parentMin.x + layout.anchorMin.x * parent.size.x,
                        parentMin.y + layout.anchorMin.y * parent.size.y};
    Vec2 anchorSpan{(layout.anchorMax.x - layout.anchorMin.x) * parent.size.x,
                    (layout.anchorMax.y - layout.anchorMin.y) * parent.size.y};
    Vec2 reference{anchorMinPoint.x + anchorSpan.x * layout.pivot.x,
                   anchorMinPoint.y + anchorSpan.y * layout.pivot.y};
    Vec2 pivotLocal = reference + layout.anchoredPosition + localOffset;

    UiFrame frame;
    frame.pivot = layout.pivot;
    frame.size = anchorSpan + layout.sizeDelta;
    frame.pivotPoint = {parent.pivotPoint.x + pivotLocal.x * parent.scale.x,
                        parent.pivotPoint.y + pivotLocal.y * parent.scale.y};
    frame.scale = {parent.scale.x * localScale.x, parent.scale.y * localScale.y};
    return frame;
}

ScreenRect FrameToScreen(const UiFrame& frame, const CanvasCamera& camera) {
    float ppu = camera.pixelsPerUnit;
    float width = frame.size.x * frame.scale.x * ppu;
    float height = frame.size.y * frame.scale.y * ppu;
    float left = camera.originPixels.x + frame.pivotPoint.x * ppu - width * frame.pivot.x;
    float top = camera.originPixels.y + frame.pivotPoint.y * ppu - height * frame.pivot.y;
    // A negative scale mirrors the rectangle; keep the stored rectangle upright.
    if (width < 0) {
        left += width;
        width = -width;
    }
    if (height < 0) {
        top += height;
        height = -height;
    }
    return {left, top, width, height};
}

bool ScreenToFrameLocal(const UiFrame& frame, const CanvasCamera& camera, Vec2 screenPoint,
                        Vec2& localPoint) {
    float unitsX = frame.scale.x * camera.pixelsPerUnit;
    float unitsY = frame.scale.y * camera.pixelsPerUnit;
    if (unitsX == 0 || unitsY == 0 || !std::isfinite(unitsX) || !std::isfinite(unitsY)) return false;
    Vec2 pivotPixels{camera.originPixels.x + frame.pivotPoint.x * camera.pixelsPerUnit,
                     camera.originPixels.y + frame.pivotPoint.y * camera.pixelsPerUnit};
    localPoint = {(screenPoint.x - pivotPixels.x) / unitsX, (screenPoint.y - pivotPixels.y) / unitsY};
    return true;
}

}  // namespace platform
