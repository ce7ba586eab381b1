// Small reactions of the stage: a tapped sleeping cat stirs (and nothing else changes), and a full stage says
// so in the palette's header while a cat dropped on a placed one takes its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/StageQueries.h"
#include "platform/anim/Wiggle.h"
#include "platform/input/KeyInput.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "stage/PaletteHeader.h"
#include "stage/PaletteScroller.h"
#include "stage/StageFixture.h"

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
};

TEST_F(StageReactionsTest, ATappedSleepingCatWigglesAndStaysAsleep) {
    platform::SceneObject* idle = Position(1).FindChild("CAT0_Idle");
    ASSERT_NE(idle, nullptr);
    auto* wiggle = idle->GetComponent<platform::Wiggle>();
    ASSERT_NE(wiggle, nullptr);
    Tap(PositionAt(1));
    EXPECT_TRUE(wiggle->IsWiggling());
    EXPECT_TRUE(log.Contains(platform::LogLevel::Info,
                             "Já existe um CAT0_Idle nesta posição. Nenhuma ação realizada."));
    EXPECT_EQ(ShownOn(1), std::vector<std::string>{"CAT0_Idle"});
    EXPECT_EQ(music->ActiveCats(), 0);
    StepSeconds(0.6);
    EXPECT_FALSE(wiggle->IsWiggling());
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

TEST_F(StageReactionsTest, TheDraggedCopyGlowsOverTheRecordAndStepsAsideForThePreview) {
    StepSeconds(1.5);  // faded in, for the pictures
    auto keep = [&](const char* name) {
        ASSERT_TRUE(SaveScreenshot(*engine, dataDir.File(name)));
        if (const char* folder = std::getenv("CATSTAGE_KEEP_PICTURES"))
            std::filesystem::copy_file(dataDir.File(name), std::string(folder) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    };
    platform::SceneObject* halo = engine->FindByName("Drag Glow");
    ASSERT_NE(halo, nullptr);
    EXPECT_FALSE(halo->IsActiveSelf());
    platform::Vec2 record;
    {
        platform::SceneObject* object = engine->FindByName("Record");
        platform::ScreenRect rect;
        ASSERT_TRUE(platform::ScreenRectOf(*object, platform::FindCanvas(*object)->Camera(), rect));
        record = rect.Center();
    }
    Down(PaletteAt(1));  // the black cat
    MoveTo(record);
    StepFrames(1);
    ASSERT_TRUE(control->DraggedImage());
    EXPECT_TRUE(halo->IsActiveSelf());
    EXPECT_TRUE(control->DraggedImage()->IsEnabled());
    keep("drag-over-record.png");

    MoveTo(PositionAt(2));
    StepFrames(1);
    ASSERT_TRUE(control->HoveredPosition());
    EXPECT_FALSE(control->DraggedImage()->IsEnabled()) << "only the preview shows";
    EXPECT_FALSE(halo->IsActiveSelf());
    keep("drag-over-position.png");
    Up(PositionAt(2));
    keep("drop-burst.png");
    EXPECT_FALSE(halo->IsActiveSelf());
    EXPECT_EQ(*control->PlacedCats().Find(Position(2)), 1);
}

}  // namespace
