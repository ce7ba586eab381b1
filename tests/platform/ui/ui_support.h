// Small UI trees for the UI tests: a canvas at a chosen screen size and rectangles placed on it.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScreenSize.h"
#include "platform/ui/UiRect.h"

namespace ui_support {

// A canvas of the given reference resolution on a screen of the given size (set in the ScreenSize service).
inline platform::Canvas& MakeCanvas(platform::Engine& engine, int widthPixels, int heightPixels,
                                    float referenceWidth, float referenceHeight) {
    auto* screen = engine.GetServices().Get<platform::ScreenSize>();
    if (!screen) screen = &engine.GetServices().Set(std::make_shared<platform::ScreenSize>());
    screen->widthPixels = widthPixels;
    screen->heightPixels = heightPixels;
    auto& object = engine.CreateObject("Canvas");
    return object.AddComponent<platform::Canvas>([&](platform::Canvas& canvas) {
        canvas.referenceWidth = referenceWidth;
        canvas.referenceHeight = referenceHeight;
    });
}

// A rectangle anchored at its parent's top-left corner, its top-left corner at (x, y), in parent units.
inline platform::SceneObject& MakeBox(platform::Engine& engine, platform::SceneObject& parent,
                                      const std::string& name, float x, float y, float width, float height) {
    auto& object = engine.CreateObject(name, &parent);
    object.AddComponent<platform::UiRect>([&](platform::UiRect& rect) {
        rect.SetAnchors({0, 0}, {0, 0});
        rect.pivot = {0, 0};
        rect.sizeDelta = {width, height};
        rect.anchoredPosition = {x, y};
    });
    return object;
}

}  // namespace ui_support
