// A texture held in the ImageStore, and an image that shows a rectangle of it (what UI images display).
#pragma once

#include <string>

#include "platform/core/Math.h"

namespace platform {

struct Texture {
    std::string storeKey;  // the ImageStore entry with the pixels
    int widthPixels = 0;
    int heightPixels = 0;
};

struct Sprite {
    std::string storeKey;                       // what a UiImage's sprite is set to
    float x = 0, y = 0, width = 0, height = 0;  // the texture's rectangle, pixels
    Vec2 pivot{0.5f, 0.5f};                     // relative to the rectangle
    float pixelsPerUnit = 100;
};

}  // namespace platform
