#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/ui_support.h"
#include "support/EngineFixture.h"

using namespace platform;

namespace {

class CacheReleaseTest : public testing_support::EngineFixture {
  protected:
    CacheReleaseTest() {
        renderer = Renderer::OpenOffscreen(400, 400);
        renderer->SetSvgArtFolder(dataDir.Path().string());
        canvas = &ui_support::MakeCanvas(*engine, 400, 400, 400, 400);
        area = &ui_support::MakeBox(*engine, canvas->Object(), "Area", 0, 0, 400, 400);
        std::string svg = dataDir.File("dot.svg");
        std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                              "<circle cx=\"4\" cy=\"4\" r=\"4\" fill=\"#00ff00\"/></svg>";
        for (int i = 0; i < 16; ++i) {
            auto& box = ui_support::MakeBox(*engine, *area, "Dot " + std::to_string(i), 10.0f + 95 * (i % 4),
                                            10.0f + 95 * (i / 4), 80.0f + i, 80.0f + i);
            box.AddComponent<UiImage>([&](UiImage& image) {
                image.sprite = svg;
                image.color = {1, 1, 1, 1};
            });
        }
    }
    std::size_t PictureBytesAfter(int frames) {
        for (int i = 0; i < frames; ++i) renderer->DrawFrame(*engine);
        return renderer->Held().pictures;
    }

    std::unique_ptr<Renderer> renderer;
    Canvas* canvas = nullptr;
    SceneObject* area = nullptr;
};

// The stage shrinks (as it does when the banner comes) and every picture is made again at its new size: a
// second later only the new set is held, not both for the ten seconds an unused picture is otherwise kept.
TEST_F(CacheReleaseTest, PicturesOfAnOldLayoutGoSoonAfterEveryPictureIsMadeAgain) {
    const std::size_t oneSet = PictureBytesAfter(100);
    ASSERT_GT(oneSet, 0u);
    area->GetTransform().localScale = {0.8f, 0.8f, 1};
    const std::size_t bothSets = PictureBytesAfter(1);
    EXPECT_GT(bothSets, oneSet) << "the new sizes are made beside the old ones";
    const std::size_t aSecondLater = PictureBytesAfter(60);
    EXPECT_LT(aSecondLater, oneSet);
    EXPECT_EQ(aSecondLater, PictureBytesAfter(700)) << "a second later only the new set is held";
}

}  // namespace
