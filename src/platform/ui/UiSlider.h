// A horizontal slider: a value between min and max, set by pressing or dragging along its rectangle.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/PointerTarget.h"

namespace platform {

class UiSlider : public Component, public PointerTarget {
  public:
    float minValue = 0;
    float maxValue = 1;
    bool interactable = true;
    Color trackColor{0.18f, 0.12f, 0.3f, 0.85f};
    Color fillColor{1.0f, 0.75f, 0.2f, 1};
    Color knobColor{1, 1, 1, 1};

    float Value() const { return value_; }
    // Clamps into [min, max] (either order of the bounds) and tells the listeners when the value changes.
    void SetValue(float value);
    // The value's place between min and max, 0 to 1.
    float NormalizedValue() const;
    void AddValueChangedHandler(std::function<void(float)> handler) {
        handlers_.push_back(std::move(handler));
    }

    void OnPointerDown(const PointerEventData& event) override { SetFromScreen(event.screenPosition); }
    void OnPointerDrag(const PointerEventData& event) override { SetFromScreen(event.screenPosition); }

  private:
    void SetFromScreen(Vec2 screenPoint);

    std::vector<std::function<void(float)>> handlers_;
    float value_ = 0;
};

}  // namespace platform
