// Placing the scene's objects in its 1080 x 1920 layout.
#pragma once

#include "platform/core/SceneObject.h"
#include "platform/ui/UiRect.h"

// A rectangle placed by its centre in the layout, measured from the top-left corner; with another pivot the
// rectangle still has that centre.
inline platform::UiRect& PlaceAt(platform::SceneObject& object, float centerX, float centerY, float width,
                                 float height, platform::Vec2 pivot = {0.5f, 0.5f}) {
    return object.AddComponent<platform::UiRect>([&](platform::UiRect& rect) {
        rect.SetAnchors({0, 0}, {0, 0});
        rect.pivot = pivot;
        rect.sizeDelta = {width, height};
        rect.anchoredPosition = {centerX + (pivot.x - 0.5f) * width, centerY + (pivot.y - 0.5f) * height};
    });
}
