// The stage's pictures and captions: the art of the stage and its palette, and the cats' looks in palette
// order.
#pragma once

#include <array>
#include <string>

#include "platform/core/SceneObject.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

// The order is the palette order. MountSong wraps the layer's index around the ten looks, so index
// 11 would give cat_noir.svg. Keep the array's size equal to the list, as missing entries would be
// null.
inline const std::array<const char*, 10> kCatLooks = {
    "cat_mango.svg", "cat_noir.svg", "cat_snow.svg", "cat_pixel.svg",  "cat_patch.svg",
    "cat_mocha.svg", "cat_blue.svg", "cat_tux.svg",  "cat_ginger.svg", "cat_cocoa.svg"};

// Returns the new image so a caller can set more on it, as BuildCatBody does with castsShadow.
inline platform::UiImage& AddImage(platform::SceneObject& object, const std::string& art,
                                   bool preserveAspect = true) {
    return object.AddComponent<platform::UiImage>([&](platform::UiImage& image) {
        image.sprite = platform::ArtPath(art);
        image.preserveAspect = preserveAspect;
    });
}

// Text is bold throughout; the dark outline needs a width above the default 0.
inline platform::UiText& AddText(platform::SceneObject& object, const std::string& text, float fontSize,
                                 platform::Color color, float outline = 0) {
    return object.AddComponent<platform::UiText>([&](platform::UiText& label) {
        label.text = text;
        label.fontSize = fontSize;
        label.color = color;
        label.bold = true;
        label.outlineWidth = outline;
        label.outlineColor = {0.17f, 0.11f, 0.23f, 1};
    });
}
