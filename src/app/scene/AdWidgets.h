// The plates, captions and text buttons of the ad side's panels (the settings panel, the ribbon, the
// loading screen and the ad-loading overlay).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/scene/Layout.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"

// Adds the pieces of a panel to scene objects: a stretched rect, a coloured plate and a caption.
// Each of these helpers adds one component to the object it is given and returns it, so several
// can be used on the same object. TextButton combines them into a new object with a label under
// it.
inline const platform::Color kPlate{0.13f, 0.07f, 0.24f, 0.96f};

inline platform::UiRect& Fill(platform::SceneObject& object) {
    return object.AddComponent<platform::UiRect>([](platform::UiRect& rect) { rect.Stretch(); });
}

// A plate lets presses through to what lies under it unless `blocks` is passed as true.
inline platform::UiImage& Plate(platform::SceneObject& object, platform::Color color, float cornerRadius = 0,
                                bool blocks = false) {
    return object.AddComponent<platform::UiImage>([&](platform::UiImage& image) {
        image.color = color;
        image.cornerRadius = cornerRadius;
        image.blocksPointer = blocks;
    });
}

inline platform::UiText& Text(platform::SceneObject& object, const std::string& text, float size,
                              platform::Color color, bool bold = true) {
    return object.AddComponent<platform::UiText>([&](platform::UiText& label) {
        label.text = text;
        label.fontSize = size;
        label.color = color;
        label.bold = bold;
    });
}

inline platform::SceneObject& TextButton(platform::Engine& engine, platform::SceneObject& parent,
                                         const char* name, const std::string& caption, float x, float y,
                                         float w, float h, platform::Color color,
                                         std::function<void()> onClick) {
    auto& button = engine.CreateObject(name, &parent);
    PlaceAt(button, x, y, w, h);
    // Corners and caption scale with the height: a button 96 high gets a radius of 28.8 and a font
    // size of 34.56. The width plays no part, so a long caption needs a wider button.
    Plate(button, color, h * 0.3f);
    auto& label = engine.CreateObject("Label", &button);
    Fill(label);
    Text(label, caption, h * 0.36f, {1, 1, 1, 1});
    button.AddComponent<platform::UiButton>().AddClickHandler(std::move(onClick));
    return button;
}
