// Binds pointer presses on a UI object to plain functions (the scene wires them to game entry points).
#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/ui/PointerTarget.h"

namespace platform {

class PointerHandler : public Component, public PointerTarget {
  public:
    using Handler = std::function<void(const PointerEventData&)>;
    Handler onDown;
    Handler onDrag;
    Handler onUp;
    Handler onClick;

    void OnPointerDown(const PointerEventData& event) override {
        if (onDown) onDown(event);
    }
    void OnPointerDrag(const PointerEventData& event) override {
        if (onDrag) onDrag(event);
    }
    void OnPointerUp(const PointerEventData& event) override {
        if (onUp) onUp(event);
    }
    void OnPointerClick(const PointerEventData& event) override {
        if (onClick) onClick(event);
    }
};

}  // namespace platform
