// Small reactions of the stage: a tapped sleeping cat changes nothing but a log line, a full stage says so in
// the palette's header while a cat dropped on a placed one takes its place, and the dragged copy shows over
// the record and together with the preview cat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/StageQueries.h"
#include "platform/input/KeyInput.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "stage/PaletteHeader.h"
#include "stage/PaletteScroller.h"
#include "stage/StageFixture.h"
#include "support/Pictures.h"

namespace {

class StageReactionsTest : public testing_support::StageFixture {
  protected:
    AppOptions Options() override {
        AppOptions options = StageFixture::Options();
        options.screenshotFile = dataDir.File("unused.png");  // a renderer, for the pictures
        return options;
    }
    void Press(platform::Key key) {
        engine->GetServices().Get<platform::KeyInput>()->Press(key);
        StepFrames(2);
    }
    std::string Header() {
        return engine->FindByName("Palette Header")->GetComponent<platform::UiText>()->text;
    }
    platform::ScreenRect RectOf(const platform::SceneObject& object) {
        platform::ScreenRect rect;
        EXPECT_TRUE(platform::ScreenRectOf(object, control->canvas->Camera(), rect)) << object.name;
        return rect;
    }
    // The rotations of the sleeping cat on position 1 over half a second after `tap`, a frame apiece.
    std::vector<float> SleeperAfter(platform::Vec2 tap) {
        Tap(tap);
        platform::SceneObject* idle = Position(1).FindChild("CAT0_Idle");
        EXPECT_NE(idle, nullptr);
        std::vector<float> angles;
        for (int frame = 0; idle && frame < 30; ++frame) {
            StepFrames(1);
            angles.push_back(idle->GetTransform().localRotation.z);
        }
        return angles;
    }
};

// Only the log line: the cat sleeps on exactly as it would have without the tap.
TEST_F(StageReactionsTest, ATappedSleepingCatOnlySaysSo) {
    const platform::Vec2 nowhere = PositionAt(1) + platform::Vec2{0, -500};
    std::vector<float> untouched = SleeperAfter(nowhere);
    ResetEngine();
    SetUp();
    log.Clear();
    std::vector<float> tapped = SleeperAfter(PositionAt(1));
    EXPECT_EQ(tapped, untouched);
    ASSERT_EQ(log.Lines().size(), 1u) << testing::PrintToString(log.Texts());
    EXPECT_TRUE(log.Contains(platform::LogLevel::Info,
                             "Já existe um CAT0_Idle nesta posição. Nenhuma ação realizada."));
    EXPECT_EQ(ShownOn(1), std::vector<std::string>{"CAT0_Idle"});
    EXPECT_EQ(music->ActiveCats(), 0);
}

TEST_F(StageReactionsTest, AFullStageSaysSoAndAPaletteCatDroppedOnAPlacedOneSwaps) {
    EXPECT_EQ(Header(), "Drag a cat onto the stage!");
    for (auto key : {platform::Key::Digit1, platform::Key::Digit2, platform::Key::Digit3,
                     platform::Key::Digit4, platform::Key::Digit5})
        Press(key);
    StepFrames(1);
    EXPECT_EQ(Header(), "Stage full! Drop a cat on one to swap");
    StepSeconds(1.5);
    ASSERT_TRUE(SaveScreenshot(*engine, dataDir.File("full-stage.png")));
    if (const char* keep = std::getenv("CATSTAGE_KEEP_PICTURES"))
        std::filesystem::copy_file(dataDir.File("full-stage.png"), std::string(keep) + "/full-stage.png",
                                   std::filesystem::copy_options::overwrite_existing);

    // Cat 6 is off the palette's view: two tiles to the right, then onto the third position.
    auto* scroller = engine->FindFirst<PaletteScroller>();
    scroller->Step(1);
    scroller->Step(1);
    ASSERT_TRUE(StepUntil([&] { return scroller->AtRest(); }, 200));
    Drag(5, 2);
    const int* placed = control->PlacedCats().Find(Position(2));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(*placed, 5);
    EXPECT_EQ(music->ActiveCats(), 5);
    EXPECT_EQ(Palette(2).color.a, 1.0f) << "the swapped cat is back in the palette";
    EXPECT_EQ(Header(), "Stage full! Drop a cat on one to swap");
    Press(platform::Key::Digit1);
    StepFrames(1);
    EXPECT_EQ(Header(), "Drag a cat onto the stage!");
}

TEST_F(StageReactionsTest, TheDraggedCopyGlowsOverTheRecordAndStaysInHandOverThePreview) {
    StepSeconds(1.5);  // faded in, for the pictures
    auto keep = [&](const char* name) {
        std::string path = dataDir.File(name);
        EXPECT_TRUE(SaveScreenshot(*engine, path));
        if (const char* folder = std::getenv("CATSTAGE_KEEP_PICTURES"))
            std::filesystem::copy_file(path, std::string(folder) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        return path;
    };
    const std::string atRest = keep("stage-at-rest.png");
    platform::SceneObject* halo = engine->FindByName("Drag Glow");
    ASSERT_NE(halo, nullptr);
    EXPECT_FALSE(halo->IsActiveSelf());
    Down(PaletteAt(1));  // the black cat
    MoveTo(RectOf(*engine->FindByName("Record")).Center());
    ASSERT_TRUE(control->DraggedImage());
    EXPECT_TRUE(halo->IsActiveSelf());
    keep("drag-over-record.png");

    // Just inside the top-left corner of position 3's hit area: the copy in hand stands out beyond the
    // position, where only the stage's background was.
    const platform::ScreenRect hitArea = RectOf(control->validImages[2]->Object());
    MoveTo({hitArea.x + 4, hitArea.y + 4});
    ASSERT_EQ(control->HoveredPosition().Get(), &Position(2));
    EXPECT_EQ(ShownOn(2), std::vector<std::string>{"Cat 1"}) << "the preview stands there";
    platform::UiImage& copy = *control->DraggedImage();
    EXPECT_TRUE(copy.IsEnabled());
    EXPECT_EQ(copy.color.a, 0.5f);
    EXPECT_TRUE(halo->IsActiveSelf());
    const std::string overPosition = keep("drag-over-position.png");
    const platform::ScreenRect copyRect = RectOf(copy.Object());
    const platform::ScreenRect positionRect = RectOf(Position(2));
    platform::ScreenRect beyond = copyRect;
    beyond.height = positionRect.y - 10 - copyRect.y;
    ASSERT_GT(beyond.height, 20) << "the copy reaches above the position";
    EXPECT_GT(testing_support::MeanDifference(atRest, overPosition, beyond), 25) << "the copy is drawn";
    platform::ScreenRect preview = positionRect;
    preview.y = copyRect.Bottom() + 10;
    preview.height = positionRect.Bottom() - preview.y;
    EXPECT_GT(testing_support::MeanDifference(atRest, overPosition, preview), 25)
        << "the preview cat in place of the sleeping one";

    Up({hitArea.x + 4, hitArea.y + 4});
    keep("drop-burst.png");
    EXPECT_FALSE(halo->IsActiveSelf());
    EXPECT_EQ(*control->PlacedCats().Find(Position(2)), 1);
}

}  // namespace
