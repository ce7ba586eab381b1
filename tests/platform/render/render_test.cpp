/*
 * Draws small scenes off screen, saves the frame as a PNG and reads single pixels back to check
 * what a viewer would see. The fixture sets up a 200 x 200 canvas over a blue background, so box
 * coordinates and screenshot pixels are the same numbers at the default size, and blue at a point
 * means nothing covers it. Tests add boxes with colours, sprites or text, change settings or
 * services between shots, and compare each shot with colours worked out by hand. Some watch
 * counters of the renderer or the captured log instead, where a picture alone could not show
 * repeated work. The last tests need no renderer: they feed hand-built image headers and damaged
 * files to the probe, the decoder and the image store.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/render/ImageProbe.h"
#include "platform/render/ImageStore.h"
#include "platform/render/Renderer.h"
#include "platform/ui/ScreenSize.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiText.h"
#include "platform/ui/ui_support.h"
#include "support/EngineFixture.h"

using namespace platform;
using ui_support::MakeBox;

namespace {

// The channels are ints, not bytes, so that Near can subtract two of them and get a negative
// difference instead of a wrapped one.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// A PNG read back from disk, for looking at pixels.
class Picture {
  public:
    // A failed load leaves surface_ null, and Width, Height and At then dereference null, so a
    // test asks Ok() first wherever the file might be missing. The conversion fixes the byte order
    // to red, green, blue, alpha whatever format the loader chose, which is what At relies on.
    explicit Picture(const std::string& path) {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) return;
        surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
    }
    ~Picture() {
        if (surface_) SDL_FreeSurface(surface_);
    }
    bool Ok() const { return surface_ != nullptr; }
    int Width() const { return surface_->w; }
    int Height() const { return surface_->h; }
    Rgba At(int x, int y) const {
        // Rows are pitch bytes apart, which may be more than width * 4, so the row offset must not
        // be computed from the width. Neither x nor y is checked against the size.
        const auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }

  private:
    SDL_Surface* surface_ = nullptr;
};

::testing::AssertionResult Near(Rgba got, Rgba want, int tolerance = 8) {
    // Alpha is not compared, which is why expected colours can leave it out. The tolerance is
    // inclusive and counts per channel: with the default 8, a blend that rounds to 127 still
    // matches an expected 128, while 119 does not.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << "), expected (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

// Base scene for the drawing tests. The background is the canvas's first child, so whatever a test
// adds later is a later sibling and is drawn over it.
class RenderTest : public testing_support::EngineFixture {
  protected:
    RenderTest() {
        renderer = Renderer::OpenOffscreen(200, 200);
        renderer->SetSvgArtFolder(dataDir.Path().string());  // the tests' own drawings stand in for the art
        canvas = &ui_support::MakeCanvas(*engine, 200, 200, 200, 200);
        auto& background = MakeBox(*engine, canvas->Object(), "Background", 0, 0, 200, 200);
        Fill(background, {0, 0, 1, 1});
    }
    // With no sprite set, the image is a plain rectangle of its colour. The returned reference
    // lets a caller add a sprite or other properties afterwards, in which case the colour becomes
    // the tint.
    UiImage& Fill(SceneObject& object, Color color) {
        return object.AddComponent<UiImage>([&](UiImage& image) { image.color = color; });
    }
    // The position is relative to the parent, or to the canvas when none is given. Boxes stack in
    // the order of these calls, so swapping two calls in a test changes which one is on top.
    UiImage& Box(const std::string& name, float x, float y, float w, float h, Color color,
                 SceneObject* parent = nullptr) {
        return Fill(MakeBox(*engine, parent ? *parent : canvas->Object(), name, x, y, w, h), color);
    }
    // Saving a screenshot draws the scene as it stands, so no DrawFrame is needed before it. A
    // second shot under the same name replaces the first file. A failed save is recorded but does
    // not stop the test; the caller's Ok() check does that.
    std::string Shot(const std::string& name) {
        std::string path = dataDir.File(name);
        EXPECT_TRUE(renderer->SaveScreenshot(*engine, path));
        return path;
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::string path = dataDir.File(name);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed to a sprite.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::unique_ptr<Renderer> renderer;
    Canvas* canvas = nullptr;
};

const Rgba kBlue{0, 0, 255};

TEST_F(RenderTest, DrawsRectanglesInOrderWithAlphaAndSavesThemAsPng) {
    Box("Red", 10, 10, 50, 50, {1, 0, 0, 1});
    Box("Green", 40, 40, 50, 50, {0, 1, 0, 1});
    // Half white over the blue background gives 0.5 * 255 = 128 in red and green, and blue stays
    // at 255, which is the (128, 128, 255) checked below.
    Box("HalfWhite", 120, 10, 60, 60, {1, 1, 1, 0.5f});
    Box("Invisible", 120, 120, 60, 60, {1, 0, 0, 0});
    // A quarter of red over blue gives 0.25 * 255 = 64 red and 0.75 * 255 = 191 blue. The box
    // spans y 100 to 160, so the probe at y 130 is inside and the one at y 170 is outside.
    Box("LargeHalfRed", 0, 100, 100, 60, {1, 0, 0, 0.25f});  // large enough for the canvas's own blend
    Picture picture(Shot("order.png"));
    ASSERT_TRUE(picture.Ok());
    ASSERT_EQ(picture.Width(), 200);
    ASSERT_EQ(picture.Height(), 200);
    EXPECT_TRUE(Near(picture.At(15, 15), {255, 0, 0}));
    EXPECT_TRUE(Near(picture.At(45, 45), {0, 255, 0})) << "the later sibling is drawn on top";
    EXPECT_TRUE(Near(picture.At(150, 40), {128, 128, 255}));
    EXPECT_TRUE(Near(picture.At(150, 150), kBlue));
    EXPECT_TRUE(Near(picture.At(5, 195), kBlue));
    EXPECT_TRUE(Near(picture.At(50, 130), {64, 0, 191}));
    EXPECT_TRUE(Near(picture.At(50, 170), kBlue)) << "below the large box";
}

TEST_F(RenderTest, DrawsSvgFilesAndStoredPicturesTintedByTheirColour) {
    std::string svg =
        WriteFile("disc.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
                  "viewBox=\"0 0 10 10\"><circle cx=\"5\" cy=\"5\" r=\"5\" fill=\"#ffff00\"/></svg>");
    auto& disc = Box("Disc", 10, 110, 80, 80, {1, 1, 1, 1});
    disc.sprite = svg;

    DecodedImage magenta;
    magenta.widthPixels = magenta.heightPixels = 2;
    for (int i = 0; i < 4; ++i) magenta.rgba.insert(magenta.rgba.end(), {255, 0, 255, 255});
    // Sprites are plain strings: a name found in this store is drawn from its pixels, while the
    // disc above names a file. The store must be among the engine's services before the shot for
    // the two icon keys to resolve.
    auto& store = engine->GetServices().Set(std::make_shared<ImageStore>());
    store.Add("icon:magenta", magenta);
    Box("Icon", 110, 110, 40, 40, {1, 1, 1, 1}).sprite = "icon:magenta";
    // The tint multiplies each channel: (0, 1, 1) times magenta (255, 0, 255) leaves (0, 0, 255).
    Box("TintedIcon", 160, 110, 30, 30, {0, 1, 1, 1}).sprite = "icon:magenta";

    Picture picture(Shot("pictures.png"));
    ASSERT_TRUE(picture.Ok());
    EXPECT_TRUE(Near(picture.At(50, 150), {255, 255, 0}));
    // The disc has radius 40 about (50, 150). This point is 38 away on both axes, about 54 in a
    // straight line, so it lies in the box but outside the circle.
    EXPECT_TRUE(Near(picture.At(12, 112), kBlue)) << "the disc's corner is transparent";
    EXPECT_TRUE(Near(picture.At(130, 130), {255, 0, 255}));
    EXPECT_TRUE(Near(picture.At(175, 125), {0, 0, 255})) << "cyan tint keeps only the blue of magenta";

    // A replaced picture under the same key shows at once.
    for (size_t i = 0; i < magenta.rgba.size(); i += 4) magenta.rgba[i + 2] = 0;
    // Only the store's entry changes, with blue cleared so that magenta becomes red. The boxes
    // still hold the same key, so a picture cached by name alone would go on showing magenta.
    store.Add("icon:magenta", magenta);
    Picture replaced(Shot("replaced.png"));
    EXPECT_TRUE(Near(replaced.At(130, 130), {255, 0, 0}));
}

TEST_F(RenderTest, DrawsPngAndJpegFiles) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 240, 120, 0, 255));
    std::string png = dataDir.File("orange.png");
    std::string jpeg = dataDir.File("orange.jpg");
    ASSERT_EQ(IMG_SavePNG(surface, png.c_str()), 0);
    // JPEG is lossy even at quality 95, so its pixel is compared below with a wider tolerance than
    // the PNG's.
    ASSERT_EQ(IMG_SaveJPG(surface, jpeg.c_str(), 95), 0);
    SDL_FreeSurface(surface);
    Box("Png", 10, 10, 60, 60, {1, 1, 1, 1}).sprite = png;
    Box("Jpeg", 110, 10, 60, 60, {1, 1, 1, 1}).sprite = jpeg;
    Picture picture(Shot("files.png"));
    EXPECT_TRUE(Near(picture.At(40, 40), {240, 120, 0}));
    EXPECT_TRUE(Near(picture.At(140, 40), {240, 120, 0}, 12));
}

TEST_F(RenderTest, PreservedAspectFitsAndRotationTurnsAboutThePivot) {
    // A wide 4:1 bar drawn into a square keeps its shape, placed by the pivot (the top-left corner here).
    std::string bar =
        WriteFile("bar.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"10\" "
                  "viewBox=\"0 0 40 10\"><rect width=\"40\" height=\"10\" fill=\"#ffffff\"/></svg>");
    // The bar is 4:1, so in an 80 x 80 box it becomes 80 x 20 and sits against the top edge,
    // covering y 0 to 20. Stretched to the box instead, it would also cover the probe at (40, 40).
    auto& fitted = Box("Fitted", 0, 0, 80, 80, {1, 1, 1, 1});
    fitted.sprite = bar;
    fitted.preserveAspect = true;

    // The same bar, 100 x 10 about its centre at (140, 140), turned a quarter: it stands upright.
    auto& turned = Box("Turned", 90, 135, 100, 10, {1, 0, 0, 1});
    turned.sprite = bar;
    // Pivot and position change together: the box was placed by its top-left corner at (90, 135),
    // and with the pivot at its centre it needs (140, 140) to cover the same area. After the
    // quarter turn it spans about x 135 to 145 and y 90 to 190, so (140, 100) is on it and (100,
    // 140) is not.
    turned.Object().GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
    turned.Object().GetComponent<UiRect>()->anchoredPosition = {140, 140};
    turned.Object().GetTransform().localRotation = Quat::AxisAngle({0, 0, 1}, 90);

    Picture picture(Shot("aspect.png"));
    ASSERT_TRUE(picture.Ok());
    EXPECT_TRUE(Near(picture.At(40, 10), {255, 255, 255}));
    EXPECT_TRUE(Near(picture.At(40, 40), kBlue)) << "below the fitted bar";
    EXPECT_TRUE(Near(picture.At(140, 100), {255, 0, 0}));
    EXPECT_TRUE(Near(picture.At(100, 140), kBlue)) << "the turned bar no longer lies across";
}

// A white picture with one transparent corner pixel (so it is blended), for turned and shadowed drawing.
void AddWhitePicture(Engine& engine, const std::string& key, int side) {
    DecodedImage white;
    white.widthPixels = white.heightPixels = side;
    white.rgba.assign(static_cast<size_t>(side * side * 4), 255);
    // Byte 3 is the alpha of the first, top-left pixel. That one pixel is enough to make the
    // picture not fully opaque.
    white.rgba[3] = 0;
    // An existing store is reused, because setting a new one would drop the pictures a test has
    // already added to it.
    auto* store = engine.GetServices().Get<ImageStore>();
    if (!store) store = &engine.GetServices().Set(std::make_shared<ImageStore>());
    store->Add(key, white);
}

// Pixels neither the background's nor the picture's: the blend along an edge.
int MixedPixels(const Picture& picture) {
    // This only makes sense for a scene of white on blue, since a pixel of another colour would
    // count as an edge too. A half-covered edge pixel, (128, 128, 255), is more than 24 away from
    // both colours and counts, while a barely touched one such as (10, 10, 255) still passes for
    // background.
    int mixed = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            Rgba p = picture.At(x, y);
            if (!Near(p, kBlue, 24) && !Near(p, {255, 255, 255}, 24)) ++mixed;
        }
    return mixed;
}

TEST_F(RenderTest, ScaledPicturesShowEachTexelWhereItBelongsFilteredOrNot) {
    // Four texels of four colours, the last half transparent, drawn ten times their size.
    DecodedImage quarters;
    quarters.widthPixels = quarters.heightPixels = 2;
    // Texels run row by row: red and green on top, yellow and half-transparent white below. In the
    // 100 pixel box from 40 to 140 each covers 50 pixels, so their centres are at 65 and 115 and
    // they meet at 90.
    quarters.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 255, 128};
    engine->GetServices().Set(std::make_shared<ImageStore>()).Add("icon:quarters", quarters);
    auto& settings = engine->GetServices().Set(std::make_shared<GraphicsSettings>());
    Box("Quarters", 40, 40, 100, 100, {1, 1, 1, 1}).sprite = "icon:quarters";
    for (int level : {2, 5}) {  // plain sampling, then filtered, both at the screen's own size
        SCOPED_TRACE(level);
        settings.SetQualityLevel(level);
        Picture picture(Shot("quarters.png"));
        ASSERT_TRUE(picture.Ok());
        // At the texels' centres.
        EXPECT_TRUE(Near(picture.At(65, 65), {255, 0, 0})) << "top left";
        EXPECT_TRUE(Near(picture.At(115, 65), {0, 255, 0})) << "top right";
        EXPECT_TRUE(Near(picture.At(65, 115), {255, 255, 0})) << "bottom left";
        EXPECT_TRUE(Near(picture.At(115, 115), {128, 128, 255})) << "half-transparent white over blue";
        // Plain sampling shows whole texels up to the rectangle's edge; filtering blends them across.
        if (level == 2) {
            EXPECT_TRUE(Near(picture.At(41, 41), {255, 0, 0})) << "the first texel reaches the edge";
            // The texels meet at x 90, so two pixels to either side must still be pure red and
            // pure green when nothing is filtered.
            EXPECT_TRUE(Near(picture.At(88, 65), {255, 0, 0})) << "and ends halfway";
            EXPECT_TRUE(Near(picture.At(92, 65), {0, 255, 0}));
        } else {
            // x 90 is midway between the centres at 65 and 115, so a linear blend holds about 128
            // of both red and green. Unfiltered sampling would leave one of the two near 0, and
            // the limit of 80 tells the cases apart without fixing the exact filter.
            Rgba between = picture.At(90, 65);
            EXPECT_TRUE(between.r > 80 && between.g > 80) << "red and green blend between their centres";
        }
        EXPECT_TRUE(Near(picture.At(38, 38), kBlue)) << "nothing outside the rectangle";
        EXPECT_TRUE(Near(picture.At(142, 142), kBlue));
    }
}

TEST_F(RenderTest, DrawsTheFrameAtTheSetResolutionOrTheLevelsScale) {
    auto& settings = engine->GetServices().Set(std::make_shared<GraphicsSettings>());
    Box("Red", 50, 50, 100, 100, {1, 0, 0, 1});
    struct Row {
        const char* name;
        int level, resolutionWidth, resolutionHeight, antiAliasing;
        int width, height;
    };
    // A resolution of 0 x 0 means none is set, so the quality level decides the scale. The
    // expected size is that of the saved file, which the antialiasing value must not change.
    const Row rows[] = {
        {"the screen's own size at the best level", 5, 0, 0, 0, 200, 200},
        {"half the screen at the cheapest level", 0, 0, 0, 0, 100, 100},
        {"a set resolution wins over the level's scale", 0, 120, 60, 0, 120, 60},
        {"supersampled frames are saved at the drawn size", 5, 100, 100, 6, 100, 100},
        {"supersampled by a scale between whole ones (blended down)", 5, 100, 100, 2, 100, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The settings object lives through the whole loop, so each row sets the level, the
        // resolution and the antialiasing; one left out would carry over from the row before.
        settings.SetQualityLevel(row.level);
        settings.SetResolution(row.resolutionWidth, row.resolutionHeight, true);
        settings.SetAntiAliasing(row.antiAliasing);
        Picture picture(Shot("resolution.png"));
        ASSERT_TRUE(picture.Ok());
        EXPECT_EQ(picture.Width(), row.width);
        EXPECT_EQ(picture.Height(), row.height);
        // The layout follows the screen, so the picture shows the same scene at any resolution.
        EXPECT_TRUE(Near(picture.At(row.width / 2, row.height / 2), {255, 0, 0}));
        // The red box covers the middle half of the screen on each axis, so points are taken as
        // fractions of the frame. At 120 x 60 the box spans x 30 to 90 and y 15 to 45: (60, 30) is
        // inside and (15, 7) is background.
        EXPECT_TRUE(Near(picture.At(row.width / 8, row.height / 8), kBlue));
        // A flat area keeps its very colour, however the frame was drawn.
        const Rgba middle = picture.At(row.width / 2, row.height / 2);
        // This is an exact comparison, unlike Near: blending a supersampled frame down must not
        // lose even one step to rounding where the samples are all the same colour.
        EXPECT_EQ(std::tie(middle.r, middle.g, middle.b), std::make_tuple(255, 0, 0));
    }
    EXPECT_EQ(engine->GetServices().Get<ScreenSize>()->widthPixels, 200) << "the screen keeps its size";
}

TEST_F(RenderTest, SupersamplingSmoothsTheEdgesOfTurnedPictures) {
    auto& settings = engine->GetServices().Set(std::make_shared<GraphicsSettings>());
    settings.SetQualityLevel(2);  // pictures unfiltered: a turned edge is a staircase
    AddWhitePicture(*engine, "white", 64);
    auto& square = Box("Turned", 50, 50, 100, 100, {1, 1, 1, 1});
    square.sprite = "white";
    square.Object().GetTransform().localRotation = Quat::AxisAngle({0, 0, 1}, 30);
    std::map<int, int> mixed;
    for (int samples : {0, 4, 9}) {
        settings.SetAntiAliasing(samples);
        // Nothing but the sample count differs between the shots, so a change in the count comes
        // from the antialiasing. The whole square stays on screen when turned, which gives an
        // outline of about 400 pixels to blend.
        mixed[samples] = MixedPixels(Picture(Shot("turned.png")));
    }
    EXPECT_LT(mixed[0], 20) << "without samples the edge has no blend";
    EXPECT_GT(mixed[4], 200) << "four samples blend the edge";
    EXPECT_GT(mixed[9], mixed[4]) << "nine samples give finer steps";
}

TEST_F(RenderTest, TurnedPicturesAreMadeOncePerRoundedAngleWithinOneTurn) {
    AddWhitePicture(*engine, "white", 64);
    auto& square = Box("Turned", 50, 50, 100, 100, {1, 1, 1, 1});
    square.sprite = "white";
    // Sets the angle outright instead of adding to the last one, draws one frame and returns the
    // running total of turned pictures made. An unchanged total therefore means the frame reused a
    // picture from an earlier call.
    auto madeAt = [&](float degrees) {
        square.Object().GetTransform().localRotation = Quat::AxisAngle({0, 0, 1}, degrees);
        renderer->DrawFrame(*engine);
        return renderer->TurnedCache().made;
    };
    const auto first = madeAt(10.2f);
    EXPECT_EQ(madeAt(10.9f), first) << "angles a fraction of a degree apart share a picture";
    EXPECT_EQ(madeAt(370.2f), first) << "a whole turn later is the same picture";
    const auto quarter = madeAt(-90);
    EXPECT_EQ(quarter, first + 1);
    EXPECT_EQ(madeAt(270), quarter) << "-90 and 270 degrees are one picture";
    EXPECT_EQ(madeAt(40), quarter + 1) << "another angle is a picture of its own";
    // The six calls used three distinct angles, about 10, 270 and 40 degrees, and the earlier ones
    // are still held beside the newest.
    EXPECT_EQ(renderer->TurnedCache().pictures, 3u);
}

TEST_F(RenderTest, LightsThrowShadowsOfCastersOnTheFloorBelowThem) {
    auto& settings = engine->GetServices().Set(std::make_shared<GraphicsSettings>());
    Light light;
    light.positionReference = {540, 0};  // above the middle of the canvas's reference area
    settings.Lights().push_back(light);
    AddWhitePicture(*engine, "white", 40);
    auto& caster = Box("Caster", 80, 60, 40, 80, {1, 1, 1, 1});
    caster.sprite = "white";
    caster.castsShadow = true;
    auto& bystander = Box("Bystander", 150, 60, 40, 80, {1, 1, 1, 1});
    bystander.sprite = "white";

    // Blue is the channel to measure, because it is 255 in both the background and the white
    // pictures. What is missing from it is therefore shadow: 0 means fully lit, and larger values
    // are darker.
    auto darkness = [](const Picture& picture, int x, int y) { return 255 - picture.At(x, y).b; };
    struct Row {
        const char* name;
        ShadowType type;
        ShadowResolution resolution;
        bool shadowed;
    };
    const Row rows[] = {
        {"soft, finest map", ShadowType::Soft, ShadowResolution::VeryHigh, true},
        {"hard, coarsest map", ShadowType::Hard, ShadowResolution::Low, true},
        {"shadow type none", ShadowType::None, ShadowResolution::VeryHigh, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.Lights()[0].shadows = row.type;
        settings.SetShadowResolution(row.resolution);
        Picture picture(Shot("shadow.png"));
        ASSERT_TRUE(picture.Ok());
        // The caster covers x 80 to 120 and y 60 to 140, so this point lies 5 pixels under its
        // bottom edge. The bystander has the same height and is probed at the same distance, so
        // the two differ only in castsShadow.
        int underCaster = darkness(picture, 100, 145);
        if (row.shadowed)
            EXPECT_GT(underCaster, 40) << "the floor under the caster is darker";
        else
            EXPECT_LT(underCaster, 8);
        EXPECT_LT(darkness(picture, 170, 145), 8) << "images that cast none throw none";
        EXPECT_LT(darkness(picture, 100, 40), 8) << "nothing above the caster";
        EXPECT_TRUE(Near(picture.At(100, 100), {255, 255, 255})) << "the caster is drawn over its shadow";
    }
}

TEST_F(RenderTest, ScrollViewsClipTheirContent) {
    auto& view = MakeBox(*engine, canvas->Object(), "View", 50, 50, 100, 100);
    view.AddComponent<UiScrollView>();
    // Relative to the view at 50, the box starts at x 10 and runs 300 wide, past the right edge of
    // the screen. Without clipping it would cover all three probes, so the blue at x 30 and x 170
    // shows the cut at the view's edges, 50 and 150.
    Box("Wide", -40, 10, 300, 20, {1, 1, 0, 1}, &view);
    Picture picture(Shot("clip.png"));
    EXPECT_TRUE(Near(picture.At(100, 70), {255, 255, 0}));
    EXPECT_TRUE(Near(picture.At(30, 70), kBlue));
    EXPECT_TRUE(Near(picture.At(170, 70), kBlue));
}

TEST_F(RenderTest, DrawsTextInsideItsRectangle) {
    auto& object = MakeBox(*engine, canvas->Object(), "Label", 20, 80, 160, 40);
    object.AddComponent<UiText>([](UiText& text) {
        text.text = "Miau ção";
        text.fontSize = 30;
        text.color = {1, 1, 1, 1};
        text.bold = true;
        text.outlineWidth = 2;
        text.outlineColor = {1, 0, 0, 1};
    });
    Picture picture(Shot("text.png"));
    ASSERT_TRUE(picture.Ok());
    int white = 0, red = 0, outside = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            Rgba p = picture.At(x, y);
            // The label's rectangle is x 20 to 180 and y 80 to 120; the area allowed here is 4
            // pixels larger on each side, which leaves room for the 2 pixel outline and its soft
            // edge.
            bool inside = x >= 16 && x < 184 && y >= 76 && y < 124;
            // Faint edge pixels within 40 of the background are skipped, so they count neither as
            // text nor as spill outside the rectangle. Pixels blended between letter, outline and
            // background may match neither colour test below.
            if (Near(p, kBlue, 40)) continue;
            if (!inside) ++outside;
            if (p.r > 200 && p.g > 200) ++white;
            if (p.r > 200 && p.g < 60) ++red;
        }
    }
    EXPECT_GT(white, 100) << "letters";
    EXPECT_GT(red, 50) << "their outline";
    EXPECT_EQ(outside, 0);
}

// Widgets keep what their last lookup found from frame to frame: whatever changes (the sprite, the stored
// picture under it, its text or colour, the widgets before it, the cache's contents), the frame shows what it
// holds now.
TEST_F(RenderTest, WidgetsShowWhatTheyHoldNowAfterTheirPictureTextOrNeighboursChange) {
    auto solid = [](Uint8 r, Uint8 g, Uint8 b) {
        DecodedImage image;
        image.widthPixels = image.heightPixels = 2;
        for (int i = 0; i < 4; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
        return image;
    };
    auto& store = engine->GetServices().Set(std::make_shared<ImageStore>());
    store.Add("red", solid(255, 0, 0));
    store.Add("green", solid(0, 255, 0));
    auto& first = Box("First", 10, 10, 40, 40, {1, 1, 1, 1});
    first.sprite = "red";
    auto& second = Box("Second", 60, 10, 40, 40, {1, 1, 1, 1});
    second.sprite = "green";
    auto& label = MakeBox(*engine, canvas->Object(), "Label", 0, 100, 200, 60);
    auto& text = label.AddComponent<UiText>([](UiText& t) {
        t.text = "I";
        t.fontSize = 50;
        t.color = {1, 1, 1, 1};
    });
    // Counts white text pixels in the label's rows. The blue background has no red and red text
    // has no green, so neither is counted, and the two sprites lie above row 100.
    auto lit = [](const Picture& picture) {
        int count = 0;
        for (int y = 100; y < 160; ++y)
            for (int x = 0; x < 200; ++x)
                if (picture.At(x, y).r > 200 && picture.At(x, y).g > 200) ++count;
        return count;
    };
    int narrow = 0;
    {
        // This extra frame gives the widgets a lookup from an earlier frame, so the shot already
        // goes through the kept one. The later blocks depend on it too: there must be something
        // stale to show.
        renderer->DrawFrame(*engine);
        Picture picture(Shot("start.png"));
        ASSERT_TRUE(picture.Ok());
        EXPECT_TRUE(Near(picture.At(30, 30), {255, 0, 0}));
        EXPECT_TRUE(Near(picture.At(80, 30), {0, 255, 0}));
        narrow = lit(picture);
        EXPECT_GT(narrow, 0);
    }
    {
        SCOPED_TRACE("sprites swapped, a stored picture replaced, the text and its colour changed");
        first.sprite = "green";
        second.sprite = "red";
        // The new colour under "red" is magenta, so one probe of the second box proves two things:
        // red would mean the old stored picture was kept, and green that the swapped sprite was
        // not noticed.
        store.Add("red", solid(255, 0, 255));
        text.text = "WWW";
        renderer->DrawFrame(*engine);
        Picture picture(Shot("changed.png"));
        EXPECT_TRUE(Near(picture.At(30, 30), {0, 255, 0}));
        EXPECT_TRUE(Near(picture.At(80, 30), {255, 0, 255}));
        EXPECT_GT(lit(picture), 2 * narrow);
        text.color = {1, 0, 0, 1};
        renderer->DrawFrame(*engine);
        EXPECT_EQ(lit(Picture(Shot("red text.png"))), 0);
    }
    {
        SCOPED_TRACE("the widget before them gone: each stands where another stood in the walk");
        // From here on `first` must not be used, since the object holding it is destroyed. The
        // engine steps once before the next frame is drawn.
        engine->Destroy(first.Object());
        engine->Step(1.0 / 60);
        renderer->DrawFrame(*engine);
        Picture picture(Shot("shifted.png"));
        EXPECT_TRUE(Near(picture.At(30, 30), kBlue));
        EXPECT_TRUE(Near(picture.At(80, 30), {255, 0, 255}));
    }
    {
        SCOPED_TRACE("hidden until the caches released their textures, then shown again");
        // The components are disabled, not destroyed, so they keep their last lookups while the
        // pictures behind them go unused. At 60 frames a second, 900 frames are 15 seconds.
        second.SetEnabled(false);
        text.SetEnabled(false);
        for (int i = 0; i < 900; ++i) renderer->DrawFrame(*engine);
        second.SetEnabled(true);
        text.SetEnabled(true);
        // The text was left red earlier, and lit() would find none of it. It must be white again
        // for the count to match the earlier comparison.
        text.color = {1, 1, 1, 1};
        renderer->DrawFrame(*engine);
        Picture picture(Shot("shown again.png"));
        EXPECT_TRUE(Near(picture.At(80, 30), {255, 0, 255}));
        EXPECT_GT(lit(picture), 2 * narrow);
    }
}

TEST_F(RenderTest, PicturesAreDecodedOncePerSizeAndMissingOnesWarnOnce) {
    std::string svg = WriteFile("dot.svg",
                                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                "<rect width=\"8\" height=\"8\" fill=\"#00ff00\"/></svg>");
    for (int i = 0; i < 3; ++i)
        Box("Same " + std::to_string(i), 10.0f + 40 * i, 10, 32, 32, {1, 1, 1, 1}).sprite = svg;
    Box("Bigger", 10, 100, 64, 64, {1, 1, 1, 1}).sprite = svg;
    Box("Missing", 100, 100, 20, 20, {1, 1, 1, 1}).sprite = dataDir.File("nowhere.png");
    // Two frames are drawn because the second must add nothing. The three 32 pixel boxes share one
    // picture and the 64 pixel box needs its own, which makes 2; the missing file is not counted,
    // and its warning must not repeat on the second frame.
    renderer->DrawFrame(*engine);
    renderer->DrawFrame(*engine);
    EXPECT_EQ(renderer->PicturesDecoded(), 2);
    EXPECT_EQ(log.Count(LogLevel::Warning,
                        "Could not load picture " + dataDir.File("nowhere.png") + ": no such file"),
              1);
}

TEST_F(RenderTest, KeepsTheScreenSizeServiceAtTheDrawnSizeAndReportsBadPaths) {
    renderer->SetOffscreenSize(120, 90);
    // The screen size service is read straight after this call, so RenderPhase alone has to update
    // it, without help from a screenshot.
    renderer->RenderPhase(*engine);
    auto* screen = engine->GetServices().Get<ScreenSize>();
    EXPECT_EQ(screen->widthPixels, 120);
    EXPECT_EQ(screen->heightPixels, 90);
    Picture picture(Shot("small.png"));
    EXPECT_EQ(picture.Width(), 120);

    std::string bad = dataDir.File("no/such/folder/shot.png");
    EXPECT_FALSE(renderer->SaveScreenshot(*engine, bad));
    // The failure must be the newest log line, so anything logged after it by the same call would
    // break this check.
    EXPECT_EQ(log.Lines().back().level, LogLevel::Error);
    EXPECT_NE(log.Lines().back().text.find("Could not save the screenshot " + bad), std::string::npos);
}

// Keeps running totals of both notifications. They are never reset, so a notification sent twice
// shows up as a count one too high.
class VisibilityCounter : public Component {
  public:
    int shown = 0, hidden = 0;

  protected:
    void OnBecameVisible() override { ++shown; }
    void OnBecameInvisible() override { ++hidden; }
};

TEST_F(RenderTest, TellsComponentsWhenTheirPictureEntersAndLeavesTheScreen) {
    auto& image = Box("Sprite", 10, 10, 20, 20, {1, 1, 1, 1});
    auto& counter = image.Object().AddComponent<VisibilityCounter>();
    auto& transform = image.Object().GetTransform();
    // Each step builds on the state the previous one left, and shown and hidden are totals since
    // the start, not counts for the step. Coming back on screen is therefore 2 and 1. Reordering
    // or removing a step changes the numbers of the ones after it.
    struct Step {
        const char* name;
        std::function<void()> change;
        int shown, hidden;
    } steps[] = {
        {"first frame on screen", [] {}, 1, 0},
        {"still on screen", [] {}, 1, 0},
        {"moved off the right edge",
         [&] {
             transform.localPosition = {500, 0, 0};
         },
         1, 1},
        {"back on screen",
         [&] {
             transform.localPosition = {0, 0, 0};
         },
         2, 1},
        {"deactivated", [&] { image.Object().SetActive(false); }, 2, 2},
        {"active again", [&] { image.Object().SetActive(true); }, 3, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        renderer->RenderPhase(*engine);  // off-screen: tracks visibility without drawing
        EXPECT_EQ(counter.shown, step.shown);
        EXPECT_EQ(counter.hidden, step.hidden);
    }

    // One leaves as another comes on, in one frame and with the scene's shape unchanged: as many on
    // screen as before, but not the same.
    auto& other = Box("Other", 10, 10, 20, 20, {1, 1, 1, 1});
    auto& otherCounter = other.Object().AddComponent<VisibilityCounter>();
    other.Object().SetActive(false);
    // The other box was deactivated before this first pass, so its counter is still 0 and the pass
    // settles the scene with one box on screen. The swap that follows keeps that number at one, so
    // comparing totals would miss it; the boxes themselves have to be compared.
    renderer->RenderPhase(*engine);
    image.Object().SetActive(false);
    other.Object().SetActive(true);
    renderer->RenderPhase(*engine);
    EXPECT_EQ(counter.hidden, 3);
    EXPECT_EQ(otherCounter.shown, 1);
    EXPECT_EQ(renderer->PicturesDecoded(), 0);
}

// Builds the first 33 bytes of a PNG with no picture data after them, enough for reading the size
// but not for decoding. Sixteen fixed bytes come first, so the width is at offsets 16 to 19 and
// the height at 20 to 23, high byte first: 64 becomes 0, 0, 0, 64. Tests below rely on these
// offsets.
std::vector<std::uint8_t> PngHeader(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

std::vector<std::uint8_t> JpegHeader(int width, int height) {
    // SOI, an APP0 segment of 16 bytes, then a baseline frame header.
    std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    // The segment's length of 16 includes its own two length bytes, so 14 bytes of filler follow.
    // With another count the probe would look for the frame header in the wrong place.
    bytes.insert(bytes.end(), 14, 0);
    // The height comes before the width here, the reverse of the PNG header, and each takes two
    // bytes with the high one first: a width of 300 is 0x01, 0x2C.
    bytes.insert(bytes.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<std::uint8_t>(height >> 8),
                               static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                               static_cast<std::uint8_t>(width), 0x03});
    return bytes;
}

TEST(ImageProbe, ReadsDeclaredSizesAndRefusesWhatAnIconCannotBe) {
    auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    auto truncated = PngHeader(64, 64);
    // Twenty bytes keep the signature and the width but cut off the height. The format is still
    // recognised, yet both sizes must be reported as 0, not the width alone.
    truncated.resize(20);
    // Format and sizes are what the probe reports, also for pictures that are then refused. A side
    // too large for an int is reported as 0x7fffffff, so it cannot turn negative and slip under
    // the limit. An SVG is recognised but refused whatever size it declares.
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ImageFormat format;
        int width, height;
        bool acceptedAsIcon;  // within 1..512
    } rows[] = {
        {"small png", PngHeader(64, 32), ImageFormat::Png, 64, 32, true},
        {"png at the limit", PngHeader(512, 512), ImageFormat::Png, 512, 512, true},
        {"png one pixel too wide", PngHeader(513, 10), ImageFormat::Png, 513, 10, false},
        {"png declaring huge sides", PngHeader(0x7fffffff, 0xffffffff), ImageFormat::Png, 0x7fffffff,
         0x7fffffff, false},
        {"png of zero height", PngHeader(10, 0), ImageFormat::Png, 10, 0, false},
        {"png cut inside its header", truncated, ImageFormat::Png, 0, 0, false},
        {"jpeg after an APP0 segment", JpegHeader(300, 200), ImageFormat::Jpeg, 300, 200, true},
        {"jpeg too tall", JpegHeader(16, 4000), ImageFormat::Jpeg, 16, 4000, false},
        {"jpeg without a frame header", {0xFF, 0xD8, 0xFF, 0xD9}, ImageFormat::Jpeg, 0, 0, false},
        {"svg is never taken from outside", text("<?xml version=\"1.0\"?><svg width=\"10\"/>"),
         ImageFormat::Svg, 0, 0, false},
        {"html", text("<html>not found</html>"), ImageFormat::Unknown, 0, 0, false},
        {"empty", {}, ImageFormat::Unknown, 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ImageHeader header;
        ProbeImageHeader(row.bytes.data(), row.bytes.size(), header);
        EXPECT_EQ(header.format, row.format);
        EXPECT_EQ(header.widthPixels, row.width);
        EXPECT_EQ(header.heightPixels, row.height);
        std::string reason;
        // The limit of 512 is inclusive: 512 x 512 passes and a width of 513 does not. A reason is
        // given exactly when the picture is refused, which the next check pins down.
        EXPECT_EQ(CheckUntrustedImage(row.bytes.data(), row.bytes.size(), 512, reason), row.acceptedAsIcon)
            << reason;
        EXPECT_EQ(reason.empty(), row.acceptedAsIcon);
    }
}

// Decoding needs no renderer or canvas, so this fixture adds nothing to the engine one, whose data
// folder and captured log the test uses.
class DecodeTest : public testing_support::EngineFixture {};

TEST_F(DecodeTest, DecodesRealPicturesAndRefusesHugeOnesBeforeDecoding) {
    // A real 3 x 2 PNG written by the image library.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 10, 200, 30, 255));
    std::string path = dataDir.File("real.png");
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0);
    SDL_FreeSurface(surface);
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    DecodedImage image;
    ASSERT_TRUE(DecodeUntrustedImage(bytes, 64, image));
    EXPECT_EQ(image.widthPixels, 3);
    EXPECT_EQ(image.heightPixels, 2);
    // 3 x 2 pixels at 4 bytes each make 24. Byte 1 is the green of the first pixel, 200 in the
    // fill colour above.
    ASSERT_EQ(image.rgba.size(), 24u);
    EXPECT_EQ(image.rgba[1], 200);

    // The same file claiming 100000 x 100000 pixels never reaches the decoder.
    auto forged = bytes;
    auto huge = PngHeader(100000, 100000);
    // Only the eight bytes of width and height are overwritten; the rest is still the real file.
    // The warning checked below names the declared size, which shows that the header check refused
    // it.
    std::copy(huge.begin() + 16, huge.begin() + 24, forged.begin() + 16);
    ImageStore store;
    EXPECT_FALSE(store.AddFromBytes("icon", forged, 512));
    EXPECT_EQ(store.Find("icon"), nullptr);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "Picture refused: picture size 100000x100000 is outside 1..512"));

    // Right header, broken body: the decoder refuses it with a warning and nothing is stored.
    auto broken = bytes;
    // The header takes the first 33 bytes, so 40 leave the declared 3 x 2 intact and cut the file
    // off just after it. The size check passes and the failure comes from the decoder.
    broken.resize(40);
    EXPECT_FALSE(store.AddFromBytes("icon", broken, 512));
    EXPECT_EQ(store.Find("icon"), nullptr);
    // The same key is used again after two refusals, to show that a refused picture does not block
    // a good one from being stored under its name.
    EXPECT_TRUE(store.AddFromBytes("icon", bytes, 512));
    EXPECT_EQ(store.Find("icon")->widthPixels, 3);
}

}  // namespace
