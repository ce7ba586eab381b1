#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/Canvas.h"
#include "platform/ui/ScreenSize.h"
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

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(SDL_Surface* picture, float x, float y) {
    int px = std::clamp(static_cast<int>(std::floor(x)), 0, picture->w - 1);
    int py = std::clamp(static_cast<int>(std::floor(y)), 0, picture->h - 1);
    auto* p = static_cast<Uint8*>(picture->pixels) + py * picture->pitch + px * 4;
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult Looks(Rgb got, Rgb want, const char* what) {
    if (std::abs(got.r - want.r) <= 40 && std::abs(got.g - want.g) <= 40 && std::abs(got.b - want.b) <= 40)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << got.r << ", " << got.g << ", " << got.b << ") is not " << what;
}

// The largest channel difference of two same-sized pictures over the ring between two radii about a centre,
// and how many of its pixels differ at all.
struct RingDifference {
    int largest = 0;
    int pixels = 0;
    int differing = 0;
};

RingDifference DifferenceInRing(SDL_Surface* a, SDL_Surface* b, platform::Vec2 center, float inner,
                                float outer) {
    RingDifference result;
    for (int y = static_cast<int>(center.y - outer); y <= static_cast<int>(center.y + outer); ++y) {
        for (int x = static_cast<int>(center.x - outer); x <= static_cast<int>(center.x + outer); ++x) {
            float dx = static_cast<float>(x) + 0.5f - center.x, dy = static_cast<float>(y) + 0.5f - center.y;
            float r = std::sqrt(dx * dx + dy * dy);
            if (r < inner || r > outer) continue;
            Rgb pa = PixelAt(a, static_cast<float>(x), static_cast<float>(y));
            Rgb pb = PixelAt(b, static_cast<float>(x), static_cast<float>(y));
            int d = std::max({std::abs(pa.r - pb.r), std::abs(pa.g - pb.g), std::abs(pa.b - pb.b)});
            result.largest = std::max(result.largest, d);
            result.pixels += 1;
            result.differing += d > 0;
        }
    }
    return result;
}

// Only the record's label turns: the disc under it (grooves, and a sheen that stays in the light) is the
// same at any angle, while the label, a quartered pink and yellow circle, shows the turn. The label sits
// centred on the disc at its own size at every window shape.
TEST_F(StageScreenshotTest, OnlyTheRecordsLabelTurnsAndItSitsCentredOnTheDiscAtEveryWindowSize) {
    StepSeconds(1);  // faded in
    platform::SceneObject* record = music->uiAnimationObject.Get();
    ASSERT_NE(record, nullptr);
    const Rgb pink{255, 95, 162}, yellow{255, 210, 63}, white{255, 255, 255}, vinyl{36, 31, 53};
    struct Shape {
        int width, height;
    };
    for (const Shape shape : {Shape{540, 960}, Shape{360, 640}, Shape{1920, 1080}}) {
        const std::string tag = std::to_string(shape.width) + "x" + std::to_string(shape.height);
        SCOPED_TRACE(tag);
        *engine->GetServices().Get<platform::ScreenSize>() = {shape.width, shape.height};
        StepFrames(2);
        auto shotAt = [&](float degrees) {
            record->GetTransform().localRotation = platform::Quat::AxisAngle({0, 0, 1}, degrees);
            const std::string name =
                "record-" + tag + "-at-" + std::to_string(static_cast<int>(degrees)) + ".png";
            std::string path = dataDir.File(name);
            if (const char* keep = std::getenv("CATSTAGE_KEEP_PICTURES"))
                path = std::string(keep) + "/" + name;
            EXPECT_TRUE(SaveScreenshot(*engine, path));
            return LoadRgba(path);
        };
        SDL_Surface* still = shotAt(0);
        SDL_Surface* turned = shotAt(90);
        ASSERT_TRUE(still && turned);
        // The record as it stands on the turntable, which no turn changes.
        const ScreenRect disc = RectOf(music->Object());
        const platform::Vec2 c = disc.Center();
        const float d = disc.width;
        ASSERT_GT(d, 100) << "the record is drawn large enough to look at";

        // From beyond the label's reach at any angle to the disc's rim.
        RingDifference ring = DifferenceInRing(still, turned, c, 0.26f * d, 0.46f * d);
        EXPECT_EQ(ring.largest, 0) << ring.differing << " of " << ring.pixels
                                   << " pixels of the disc changed with the turn";

        // The label's white centre dot on the disc's centre, its colours out to just inside its rim along
        // the four diagonals and the vinyl just beyond it: the label is centred and of its size.
        struct Diagonal {
            float x, y;
            Rgb atRest;
        };
        const Diagonal diagonals[] = {{1, -1, yellow}, {-1, -1, pink}, {-1, 1, yellow}, {1, 1, pink}};
        for (SDL_Surface* picture : {still, turned})
            EXPECT_TRUE(Looks(PixelAt(picture, c.x, c.y), white, "the label's white centre"));
        const float inside = 0.15f * d / std::sqrt(2.0f), beyond = 0.2f * d / std::sqrt(2.0f);
        for (const Diagonal& diagonal : diagonals) {
            const Rgb turnedTo = diagonal.atRest.b == pink.b ? yellow : pink;
            EXPECT_TRUE(Looks(PixelAt(still, c.x + diagonal.x * inside, c.y + diagonal.y * inside),
                              diagonal.atRest, "the label's colour at rest"))
                << diagonal.x << ", " << diagonal.y;
            EXPECT_TRUE(Looks(PixelAt(turned, c.x + diagonal.x * inside, c.y + diagonal.y * inside), turnedTo,
                              "the label's colour a quarter turn on"))
                << diagonal.x << ", " << diagonal.y;
            for (SDL_Surface* picture : {still, turned})
                EXPECT_TRUE(Looks(PixelAt(picture, c.x + diagonal.x * beyond, c.y + diagonal.y * beyond),
                                  vinyl, "the disc's vinyl"))
                    << diagonal.x << ", " << diagonal.y;
        }
        SDL_FreeSurface(still);
        SDL_FreeSurface(turned);
    }
}

}  // namespace
