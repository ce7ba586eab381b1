/*
 * Maps a pointer's x across the slider's screen rectangle to a value and reports changes.
 * SetFromScreen feeds SetValue, which clamps, stores and then notifies the handlers.
 */
#include "platform/ui/UiSlider.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"

namespace platform {

void UiSlider::SetValue(float value) {
    // The ends may be given in reverse, but std::clamp needs low <= high.
    float low = std::min(minValue, maxValue);
    float high = std::max(minValue, maxValue);
    float clamped = std::clamp(value, low, high);
    if (clamped == value_) return;
    value_ = clamped;
    // Iterating a copy keeps the loop valid if a handler changes the list.
    auto handlers = handlers_;
    for (auto& handler : handlers)
        if (handler) handler(value_);
}

float UiSlider::NormalizedValue() const {
    if (maxValue == minValue) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void UiSlider::SetFromScreen(Vec2 screenPoint) {
    if (!interactable) return;
    auto* canvas = FindCanvas(Object());
    if (!canvas) return;
    ScreenRect rect;
    if (!ScreenRectOf(Object(), canvas->Camera(), rect) || rect.width <= 0) return;
    float fraction = std::clamp((screenPoint.x - rect.x) / rect.width, 0.0f, 1.0f);
    // From 10 to 20, a quarter of the way across gives 12.5; with the ends reversed, 17.5.
    SetValue(minValue + (maxValue - minValue) * fraction);
}

}  // namespace platform
