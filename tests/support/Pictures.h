// Screenshots read back to measure a region of them. Header-only: it needs SDL2_image, which only the test
// programs that look at pictures link.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/RectMath.h"

namespace testing_support {

using RgbaPicture = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

inline RgbaPicture LoadPicture(const std::string& path) {
    RgbaPicture picture(nullptr, SDL_FreeSurface);
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
        picture.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
        SDL_FreeSurface(loaded);
    }
    EXPECT_TRUE(picture) << "cannot read " << path;
    return picture;
}

// Mean absolute difference of the red, green and blue values (0 to 255) of two pictures of the same size,
// over `rect` clipped to them.
inline double MeanDifference(const std::string& pathA, const std::string& pathB,
                             const platform::ScreenRect& rect) {
    RgbaPicture a = LoadPicture(pathA), b = LoadPicture(pathB);
    if (!a || !b || a->w != b->w || a->h != b->h) {
        ADD_FAILURE() << pathA << " and " << pathB << " differ in size";
        return -1;
    }
    double sum = 0;
    int count = 0;
    for (int y = std::max(0, static_cast<int>(rect.y)); y < std::min(a->h, static_cast<int>(rect.Bottom()));
         ++y)
        for (int x = std::max(0, static_cast<int>(rect.x));
             x < std::min(a->w, static_cast<int>(rect.Right())); ++x) {
            auto* pa = static_cast<Uint8*>(a->pixels) + y * a->pitch + x * 4;
            auto* pb = static_cast<Uint8*>(b->pixels) + y * b->pitch + x * 4;
            for (int c = 0; c < 3; ++c) sum += std::abs(pa[c] - pb[c]);
            count += 3;
        }
    return count ? sum / count : 0;
}

}  // namespace testing_support
