// Rectangle arithmetic of the UI layer, free of engine objects so it can be checked on its own.
//
// Canvas units run right and down from the canvas's top-left corner (like screen pixels); a camera maps them
// to pixels. A frame is a resolved rectangle: where its pivot sits, its size in its own units and how many
// canvas units one of its units spans (the product of the scales above it).
#pragma once

#include <algorithm>

#include "platform/core/Math.h"

namespace platform {

// How a rectangle sits in its parent: anchors and pivot are fractions of the parent's and its own size,
// (0, 0) the top-left corner; sizes and positions are in the parent's units.
struct RectLayout {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};     // size beyond the span between the anchors
    Vec2 anchoredPosition{0, 0};  // pivot's offset from the anchors' reference point
};

// Axis-aligned rectangle in screen pixels; contains its top and left edges, not its bottom and right ones.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    float Right() const { return x + width; }
    float Bottom() const { return y + height; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vec2 point) const {
        return point.x >= x && point.x < Right() && point.y >= y && point.y < Bottom();
    }
    bool Overlaps(const ScreenRect& other) const {
        return x < other.Right() && other.x < Right() && y < other.Bottom() && other.y < Bottom();
    }
    ScreenRect Intersect(const ScreenRect& other) const;
};

// A canvas's camera: canvas unit (0, 0) lands on originPixels and one unit spans pixelsPerUnit pixels.
struct CanvasCamera {
    Vec2 originPixels{0, 0};
    float pixelsPerUnit = 1;
};

struct UiFrame {
    Vec2 pivotPoint{0, 0};  // canvas units
    Vec2 size{0, 0};        // own units
    Vec2 pivot{0.5f, 0.5f};
    Vec2 scale{1, 1};  // canvas units per own unit
};

// Scales the reference resolution to the screen, blending the width and height ratios geometrically:
// heightWeight 0 matches the width, 1 the height.
CanvasCamera FitCanvas(Vec2 screenPixels, Vec2 referenceUnits, float heightWeight);
// The canvas itself covers the whole screen, pivot at its centre.
UiFrame CanvasFrame(Vec2 screenPixels, const CanvasCamera& camera);
// The screen point in the frame's own units, measured from its pivot. False for a degenerate camera or scale.
bool ScreenToFrameLocal(const UiFrame& frame, const CanvasCamera& camera, Vec2 screenPoint, Vec2& localPoint);

// Inline: the UI walk runs these for every node of every frame.
inline ScreenRect ScreenRect::Intersect(const ScreenRect& other) const {
    float left = std::max(x, other.x);
    float top = std::max(y, other.y);
    float right = std::min(Right(), other.Right());
    float bottom = std::min(Bottom(), other.Bottom());
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

// Places a child rectangle in its parent's frame; localOffset and localScale are the child's transform.
inline UiFrame ChildFrame(const UiFrame& parent, const RectLayout& layout, Vec2 localOffset,
                          Vec2 localScale) {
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

inline ScreenRect FrameToScreen(const UiFrame& frame, const CanvasCamera& camera) {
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

}  // namespace platform
