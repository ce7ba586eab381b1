// Rectangle arithmetic of the UI layer, free of engine objects so it can be checked on its own.
//
// Canvas units run right and down from the canvas's top-left corner (like screen pixels); a camera maps them
// to pixels. A frame is a resolved rectangle: where its pivot sits, its size in its own units and how many
// canvas units one of its units spans (the product of the scales above it).
#pragma once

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
// Places a child rectangle in its parent's frame; localOffset and localScale are the child's transform.
UiFrame ChildFrame(const UiFrame& parent, const RectLayout& layout, Vec2 localOffset, Vec2 localScale);
ScreenRect FrameToScreen(const UiFrame& frame, const CanvasCamera& camera);
// The screen point in the frame's own units, measured from its pivot. False for a degenerate camera or scale.
bool ScreenToFrameLocal(const UiFrame& frame, const CanvasCamera& camera, Vec2 screenPoint, Vec2& localPoint);

}  // namespace platform
