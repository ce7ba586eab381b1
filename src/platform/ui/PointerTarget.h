// What widgets that take pointer presses implement. The dispatcher sends a press to the topmost target under
// the pointer, every later move and the release to that same target, and a click when the release lands on
// it.
#pragma once

#include "platform/core/Math.h"

namespace platform {

struct PointerEventData {
    Vec2 screenPosition;  // pixels, where the pointer is now
    Vec2 pressPosition;   // pixels, where the press began
};

class PointerTarget {
  public:
    virtual ~PointerTarget() = default;
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerDrag(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
};

}  // namespace platform
