// The widgets the ad network's own screens and the consent form are built from.
#pragma once

#include <string>
#include <utility>

#include "platform/core/SceneObject.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"

namespace platform::ad_widgets {

// A rectangle by its anchors in the parent, with an offset size and position.
inline UiRect& Place(SceneObject& object, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 size,
                     Vec2 position = {}) {
    return object.AddComponent<UiRect>([&](UiRect& rect) {
        rect.SetAnchors(anchorMin, anchorMax);
        rect.pivot = pivot;
        rect.sizeDelta = size;
        rect.anchoredPosition = position;
    });
}

inline UiText& Label(SceneObject& object, std::string text, float size, Color color, bool bold = true) {
    return object.AddComponent<UiText>([&](UiText& label) {
        label.text = std::move(text);
        label.fontSize = size;
        label.color = color;
        label.bold = bold;
    });
}

}  // namespace platform::ad_widgets
