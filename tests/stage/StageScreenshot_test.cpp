#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "stage/StageFixture.h"

namespace {

using platform::ScreenRect;

// Mean absolute difference of two same-sized pictures over a rectangle, per channel, 0..255.
double MeanDifference(SDL_Surface* a, SDL_Surface* b, const ScreenRect& rect) {
    double sum = 0;
    int count = 0;
    for (int y = static_cast<int>(rect.y); y < static_cast<int>(rect.Bottom()); ++y) {
        for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.Right()); ++x) {
            auto* pa = static_cast<Uint8*>(a->pixels) + y * a->pitch + x * 4;
            auto* pb = static_cast<Uint8*>(b->pixels) + y * b->pitch + x * 4;
            for (int c = 0; c < 3; ++c) sum += std::abs(pa[c] - pb[c]);
            count += 3;
        }
    }
    return count ? sum / count : 0;
}

SDL_Surface* LoadRgba(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    return rgba;
}

class StageScreenshotTest : public testing_support::StageFixture {
  protected:
    ScreenRect RectOf(platform::SceneObject& object) {
        ScreenRect rect;
        EXPECT_TRUE(platform::ScreenRectOf(object, control->canvas->Camera(), rect));
        return rect;
    }
};

TEST_F(StageScreenshotTest, AScreenshotShowsThePlacedCatAndItsFadedPaletteImage) {
    StepSeconds(1);  // the scene's opening fade from black is over
    std::string before = dataDir.File("before.png");
    ASSERT_TRUE(SaveScreenshot(*engine, before));
    Drag(1, 0);
    StepSeconds(2.5);  // the drop effect is gone
    std::string after = dataDir.File("after.png");
    if (const char* keep = std::getenv("CATSTAGE_KEEP_SCREENSHOT")) after = keep;
    ASSERT_TRUE(SaveScreenshot(*engine, after));

    SDL_Surface* a = LoadRgba(before);
    SDL_Surface* b = LoadRgba(after);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->w, 540);
    EXPECT_EQ(b->h, 960);
    double placedPalette = MeanDifference(a, b, RectOf(Palette(1).Object()));
    double otherPalette = MeanDifference(a, b, RectOf(Palette(0).Object()));
    double position = MeanDifference(a, b, RectOf(Position(0)));
    EXPECT_GT(placedPalette, 15) << "the placed cat's palette image faded";
    EXPECT_LT(otherPalette, 1) << "the other palette images are as they were";
    EXPECT_GT(position, 20) << "a black cat with a top hat stands where the idle cat was";
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
}

}  // namespace
