// Picture files as the renderer meets them: every shipped SVG draws (run under the sanitizers too), and a
// picture from anywhere else is a PNG or JPEG file or a missing sprite with a warning, never a crash.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/ImageStore.h"
#include "platform/render/PictureCache.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/ui_support.h"
#include "support/EngineFixture.h"

using namespace platform;

namespace {

class PictureFilesTest : public testing_support::EngineFixture {
  protected:
    PictureFilesTest() {
        renderer = Renderer::OpenOffscreen(100, 100);
        canvas = &ui_support::MakeCanvas(*engine, 100, 100, 100, 100);
    }
    UiImage& Sprite(const std::string& name, const std::string& sprite) {
        auto& object = ui_support::MakeBox(*engine, canvas->Object(), name, 0, 0, 100, 100);
        return object.AddComponent<UiImage>([&](UiImage& image) { image.sprite = sprite; });
    }
    std::unique_ptr<Renderer> renderer;
    Canvas* canvas = nullptr;
};

TEST_F(PictureFilesTest, EveryShippedSvgDraws) {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/art"))
        if (entry.path().extension() == ".svg") files.push_back(entry.path().string());
    ASSERT_GE(files.size(), 20u);
    for (const auto& file : files) Sprite(file, file);
    renderer->DrawFrame(*engine);
    EXPECT_EQ(renderer->PicturesDecoded(), static_cast<int>(files.size()));
    EXPECT_EQ(log.Count(LogLevel::Warning, "Could not load picture"), 0)
        << testing::PrintToString(log.Texts());
}

TEST_F(PictureFilesTest, PicturesFromOutsideArePngOrJpegFilesOrAMissingSprite) {
    // A folder of art of our own, holding a directory where a drawing is expected and a drawing cut short
    // (the SVG decoder leaks a little on it: tests/lsan.supp names that leak).
    std::filesystem::create_directories(dataDir.File("art/cat_mango.svg"));
    renderer->SetSvgArtFolder(dataDir.File("art"));
    std::ofstream(dataDir.File("art/broken.svg")) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\"";
    // A gradient with a single stop: the SVG decoder reads past its end.
    std::ofstream(dataDir.File("one_stop.svg"))
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><defs><linearGradient "
           "id=\"g\">"
           "<stop offset=\"0\" stop-color=\"#f00\"/></linearGradient></defs>"
           "<rect width=\"8\" height=\"8\" fill=\"url(#g)\"/></svg>";
    std::ofstream(dataDir.File("svg_inside.png")) << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    std::filesystem::create_directory(dataDir.File("folder.png"));
    ASSERT_EQ(mkfifo(dataDir.File("fifo.png").c_str(), 0600), 0);
    SDL_Surface* green = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(green, nullptr, SDL_MapRGBA(green->format, 0, 255, 0, 255));
    ASSERT_EQ(IMG_SavePNG(green, dataDir.File("green.png").c_str()), 0);
    SDL_FreeSurface(green);

    struct Row {
        std::string file;
        std::string reason;
    };
    const Row rows[] = {
        {"one_stop.svg", "SVG is drawn only from the program's own art; give a PNG or JPEG picture"},
        {"svg_inside.png", "not a PNG or JPEG picture"},
        {"folder.png", "a directory, not a file"},
        {"art/cat_mango.svg", "a directory, not a file"},
        {"art/broken.svg", "Couldn't parse SVG image"},
        {"fifo.png", "a pipe, not a regular file"},
        {"missing.png", "no such file"},
    };
    for (const Row& row : rows) Sprite(row.file, dataDir.File(row.file));
    Sprite("green", dataDir.File("green.png"));
    renderer->DrawFrame(*engine);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(log.Count(LogLevel::Warning,
                            "Could not load picture " + dataDir.File(row.file) + ": " + row.reason),
                  1)
            << testing::PrintToString(log.Texts());
    }
    EXPECT_EQ(renderer->PicturesDecoded(), 1) << "only the PNG";
}

// An animated SVG is scaled from one raster of the art at a size rounded up to 64 pixels. Asked at exactly
// that size, the raster is the picture: one texture, not a second one written over the first (which lost
// the first texture and its pixels).
TEST(PictureCacheTest, AnSvgAskedAtItsMasterSizeIsTheMasterItself) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(target);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_TRUE(renderer);
    {
        PictureCache cache;
        std::string art = std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/art";
        cache.SetSvgArtFolder(art);
        std::string sprite = art + "/cat_mango.svg";
        ASSERT_TRUE(std::filesystem::exists(sprite));
        // Four sizes rasterised exactly; from then on the sizes come from a master.
        for (float side : {10.0f, 20.0f, 30.0f, 40.0f})
            ASSERT_TRUE(cache.Find(renderer, nullptr, sprite, side, side, 1));
        for (float side : {128.0f, 192.0f}) {
            SCOPED_TRACE(side);
            int before = cache.Decoded();
            const PictureCache::Picture* picture = cache.Find(renderer, nullptr, sprite, side, side, 2);
            ASSERT_TRUE(picture && picture->texture);
            EXPECT_EQ(cache.Decoded(), before + 1) << "one raster, one texture";
            EXPECT_LE(std::max(picture->width, picture->height), static_cast<int>(side));
            EXPECT_EQ(cache.Find(renderer, nullptr, sprite, side, side, 3), picture) << "kept";
            // A smaller size under the same master is scaled from it without a new raster.
            before = cache.Decoded();
            ASSERT_TRUE(cache.Find(renderer, nullptr, sprite, side - 10, side - 10, 3));
            EXPECT_EQ(cache.Decoded(), before + 1);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

// A lookup kept by a widget answers exactly what a plain Find answers, through every change of the cache and
// the store: SVG sizes that round together or apart (exact at first, then stepped once the picture is
// animated), a stored picture replaced, a store that gains a picture under a file's name, and everything
// released. (A lookup that outlived its picture would point at freed memory: the sanitizers run this too.)
TEST(PictureCacheTest, AKeptLookupAnswersWhatFindAnswers) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(target);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_TRUE(renderer);
    {
        PictureCache cache;
        std::string art = std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/art";
        cache.SetSvgArtFolder(art);
        const std::string svg = art + "/cat_mango.svg";
        ImageStore store;
        DecodedImage red;
        red.widthPixels = red.heightPixels = 2;
        red.rgba.assign(16, 255);
        store.Add("icon", red);

        PictureCache::Lookup svgLookup, iconLookup;
        std::uint64_t drawCount = 1;
        auto expectSame = [&](PictureCache::Lookup& lookup, const std::string& sprite, float side,
                              bool stretch = false, float height = 0) {
            if (height == 0) height = side;
            SCOPED_TRACE(sprite + " at " + std::to_string(side) + " x " + std::to_string(height));
            // The lookup is asked first: a plain Find would bring the cache up to date on its own.
            const PictureCache::Picture* kept =
                cache.Find(renderer, &store, sprite, side, height, drawCount, stretch, &lookup);
            ASSERT_TRUE(kept);
            std::uint64_t keptSerial = kept->serial;
            const PictureCache::Picture* found =
                cache.Find(renderer, &store, sprite, side, height, drawCount, stretch);
            ASSERT_TRUE(found);
            EXPECT_EQ(kept, found);
            EXPECT_EQ(keptSerial, found->serial);
            EXPECT_EQ(cache.Find(renderer, &store, sprite, side, height, drawCount, stretch, &lookup), found)
                << "asked again from the lookup";
        };
        // Exact sizes at first: 40.2 rounds to 40, 41 does not. Another widget's two more sizes make four:
        // from then on sizes are stepped, and 41 is 42; 44 and 44.6 round together, 47 apart.
        PictureCache::Lookup otherLookup;
        for (float side : {40.0f, 40.2f, 41.0f, 40.0f, 41.0f}) expectSame(svgLookup, svg, side);
        for (float side : {50.0f, 60.0f}) expectSame(otherLookup, svg, side);
        // Once made, sizes that come back (a breathing cat's) are found among the lookup's other rasters.
        for (float side : {41.0f, 44.0f, 44.6f, 47.0f, 44.0f, 47.0f, 44.0f, 41.0f, 47.0f, 42.0f})
            expectSame(svgLookup, svg, side);
        // As wide, but not as tall: another raster.
        for (float height : {47.0f, 44.0f, 51.0f, 47.0f, 44.0f, 51.0f, 47.0f, 44.0f})
            expectSame(svgLookup, svg, 44.0f, true, height);
        expectSame(svgLookup, svg, 44.0f, true);
        expectSame(iconLookup, "icon", 30);
        expectSame(iconLookup, "icon", 90);
        // A lookup kept for one name is not the answer for another of the same length, nor for a long one.
        store.Add("icom", red);
        expectSame(iconLookup, "icom", 30);
        expectSame(iconLookup, "icon", 30);
        expectSame(iconLookup, svg, 44.0f);
        expectSame(iconLookup, "icon", 30);
        std::uint64_t iconSerial = cache.Find(renderer, &store, "icon", 30, 30, drawCount)->serial;
        store.Add("icon", red);
        expectSame(iconLookup, "icon", 30);
        EXPECT_NE(cache.Find(renderer, &store, "icon", 30, 30, drawCount)->serial, iconSerial) << "made anew";
        // The store gains a picture under the file's own name: it is shown instead.
        expectSame(svgLookup, svg, 44.0f);
        store.Add(svg, red);
        expectSame(svgLookup, svg, 44.0f);
        EXPECT_EQ(cache.Find(renderer, &store, svg, 44, 44, drawCount)->width, 2);
        // Everything released.
        drawCount += 1000;
        cache.Evict(drawCount, 10);
        int decoded = cache.Decoded();
        expectSame(iconLookup, "icon", 30);
        expectSame(svgLookup, svg, 44.0f);
        EXPECT_EQ(cache.Decoded(), decoded + 2);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

}  // namespace
