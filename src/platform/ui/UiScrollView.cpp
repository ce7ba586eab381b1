/*
 * Scrolls by writing the content's anchored x from a position between 0 and 1. Drags and the
 * default wheel step go through SetHorizontalPosition, which clamps and calls Apply; Apply also
 * runs on creation and every frame. Widths are compared in the view's own units, and drags are
 * converted from pixels to those units first.
 */
#include "platform/ui/UiScrollView.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"

namespace platform {

void UiScrollView::SetHorizontalPosition(float position) {
    horizontalPosition_ = std::clamp(position, 0.0f, 1.0f);
    Apply();
}

UiRect* UiScrollView::ContentRect() const { return contentRect_.Of(content); }

float UiScrollView::ViewWidthUnits() const {
    auto* canvas = viewPath_.CanvasOf(Object());
    if (!canvas) return 0;
    UiFrame frame;
    if (!viewPath_.ResolveFrame(Object(), canvas->Camera(), frame)) return 0;
    return frame.size.x;
}

float UiScrollView::ContentWidthUnits() const {
    auto* rect = ContentRect();
    if (!rect) return 0;
    // sizeDelta is the full width only while the content's left and right anchors coincide. The
    // local scale converts it to the view's units.
    return rect->sizeDelta.x * content->GetTransform().localScale.x;
}

float UiScrollView::ScrollRange() const { return std::max(0.0f, ContentWidthUnits() - ViewWidthUnits()); }

float UiScrollView::PixelsPerViewUnit() const {
    auto* canvas = viewPath_.CanvasOf(Object());
    if (!canvas) return 0;
    UiFrame frame;
    if (!viewPath_.ResolveFrame(Object(), canvas->Camera(), frame)) return 0;
    return frame.scale.x * canvas->Camera().pixelsPerUnit;
}

void UiScrollView::Apply() {
    auto* rect = ContentRect();
    if (!rect) return;
    // With a view of 300 units and content of 500, the range is 200, so position 0.5 puts the
    // content at -100.
    rect->anchoredPosition.x = -ScrollRange() * horizontalPosition_;
}

void UiScrollView::Wheel(float notches) {
    if (onWheel) {
        onWheel(notches);
        return;
    }
    SetHorizontalPosition(horizontalPosition_ + notches * 0.12f);
}

void UiScrollView::OnPointerDown(const PointerEventData&) {
    dragStartPosition_ = horizontalPosition_;
    dragging_ = true;
}

void UiScrollView::OnPointerUp(const PointerEventData&) { dragging_ = false; }

void UiScrollView::OnPointerDrag(const PointerEventData& event) {
    float range = ScrollRange();
    float pixelsPerUnit = PixelsPerViewUnit();
    // Both are divisors below; content that fits has range 0 and does not drag.
    if (range <= 0 || pixelsPerUnit <= 0) return;
    // The content follows the finger: dragging left reveals what lies to the right.
    float draggedUnits = (event.screenPosition.x - event.pressPosition.x) / pixelsPerUnit;
    // Measured from the press, so moves do not accumulate: over a range of 200, dragging 50 units
    // left from 0.5 gives 0.75.
    SetHorizontalPosition(dragStartPosition_ - draggedUnits / range);
}

}  // namespace platform
