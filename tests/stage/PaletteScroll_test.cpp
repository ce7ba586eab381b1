// The palette in the real scene: at rest only whole tiles show, an arrow or a wheel notch moves exactly one
// tile, an arrow at its end looks disabled and does nothing, a horizontal drag on the panel scrolls and
// settles on a tile, and each tile names its cat's instrument.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/StageQueries.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiText.h"
#include "stage/PaletteScroller.h"
#include "stage/StageFixture.h"

namespace {

using platform::ScreenRect;

// Scrolls the palette of the real scene with taps, wheel notches and a drag, then checks which
// tiles show once it has come to rest. Positions are read from the screen rectangles of named
// objects, not from the scroller, so the tests judge what is laid out on screen. An input only
// starts a movement: Settle has to run before WholeTiles, which reports a failure for a tile
// caught halfway. With eight tiles and four in view, the first visible tile ranges from 0 to 4.
class PaletteScrollTest : public testing_support::StageFixture {
  protected:
    AppOptions Options() override {
        AppOptions options = StageFixture::Options();
        options.screenshotFile = dataDir.File("unused.png");  // a renderer, for the pictures
        return options;
    }
    void SetUp() override {
        StageFixture::SetUp();
        StepSeconds(1.5);  // the screen has faded in, for the pictures
        scroller = engine->FindFirst<PaletteScroller>();
        ASSERT_NE(scroller, nullptr);
    }
    ScreenRect RectOf(const std::string& name) {
        platform::SceneObject* object = engine->FindByName(name);
        ScreenRect rect;
        EXPECT_TRUE(object && platform::ScreenRectOf(*object, platform::FindCanvas(*object)->Camera(), rect))
            << name;
        return rect;
    }
    // The slots wholly inside the view; fails on any that shows only in part.
    std::vector<int> WholeTiles() {
        ScreenRect view = RectOf("Palette Scroll");
        std::vector<int> whole;
        for (int i = 0; i < 8; ++i) {
            ScreenRect slot = RectOf("Palette Slot " + std::to_string(i));
            // The 0.01 absorbs rounding in the layout. A slot that just touches an edge from
            // outside counts as outside; one that crosses it by more than the tolerance is
            // neither, and fails.
            bool inside = slot.x >= view.x - 0.01f && slot.Right() <= view.Right() + 0.01f;
            bool outside = slot.Right() <= view.x + 0.01f || slot.x >= view.Right() - 0.01f;
            EXPECT_TRUE(inside || outside) << "tile " << i << " cut at the view's edge";
            if (inside) whole.push_back(i);
        }
        return whole;
    }
    bool ArrowUsable(const char* name) {
        auto* object = engine->FindByName(name);
        return object->GetComponent<platform::UiButton>()->interactable &&
               object->GetComponent<platform::UiImage>()->color.a == 1.0f;
    }
    void Settle() {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(StepUntil([&] { return scroller->AtRest(); }, 200));
    }
    void Keep(const char* name) {
        ASSERT_TRUE(SaveScreenshot(*engine, dataDir.File(name)));
        // Pictures go into the test's own folder; they are copied out when the variable names a
        // directory, which must already exist.
        if (const char* keep = std::getenv("CATSTAGE_KEEP_PICTURES"))
            std::filesystem::copy_file(dataDir.File(name), std::string(keep) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    PaletteScroller* scroller = nullptr;
};

TEST_F(PaletteScrollTest, ArrowsAndTheWheelMoveExactlyOneWholeTile) {
    Settle();
    EXPECT_EQ(WholeTiles(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(ArrowUsable("Palette Left")) << "at the left end";
    EXPECT_TRUE(ArrowUsable("Palette Right"));
    Keep("palette-rest.png");

    float before = RectOf("Palette Slot 0").x;
    Tap(RectOf("Palette Right").Center());
    Settle();
    EXPECT_EQ(WholeTiles(), (std::vector<int>{1, 2, 3, 4}));
    ScreenRect view = RectOf("Palette Scroll");
    // Both slots are read at the same scroll offset, so their distance does not depend on how far
    // the palette has moved.
    float pitch = (RectOf("Palette Slot 1").x - RectOf("Palette Slot 0").x);
    EXPECT_NEAR(before - RectOf("Palette Slot 0").x, pitch, 0.01f) << "one tile, exactly";
    EXPECT_GT(view.width, 0);
    EXPECT_TRUE(ArrowUsable("Palette Left"));
    Keep("palette-one-arrow.png");

    // No Settle between the taps: five steps from tile 1 would ask for 6, and the range ends at 4.
    for (int i = 0; i < 5; ++i) Tap(RectOf("Palette Right").Center());
    Settle();
    EXPECT_EQ(WholeTiles(), (std::vector<int>{4, 5, 6, 7})) << "stops at the right end";
    EXPECT_FALSE(ArrowUsable("Palette Right"));
    Keep("palette-right-end.png");

    engine->FindFirst<platform::UiScrollView>()->Wheel(-1);
    Settle();
    EXPECT_EQ(WholeTiles(), (std::vector<int>{3, 4, 5, 6})) << "one notch, one tile";
    engine->FindFirst<platform::UiScrollView>()->Wheel(-7);
    Settle();
    EXPECT_EQ(WholeTiles(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(PaletteScrollTest, ADragOnThePanelScrollsAndSettlesOnTheNearestTile) {
    Settle();
    ScreenRect header = RectOf("Palette Header");
    float pitch = RectOf("Palette Slot 1").x - RectOf("Palette Slot 0").x;
    // The header holds no tile, so pressing here does not pick up a cat.
    platform::Vec2 from = header.Center();
    Down(from);
    MoveTo(from + platform::Vec2{-0.7f * pitch, 3});
    // Ends 1.3 tiles to the left, which rounds to one, so tile 1 comes first; the small change in
    // height keeps the drag mostly horizontal.
    MoveTo(from + platform::Vec2{-1.3f * pitch, 5});
    EXPECT_FALSE(scroller->AtRest()) << "it follows the hand";
    Up(from + platform::Vec2{-1.3f * pitch, 5});
    Settle();
    EXPECT_EQ(WholeTiles(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(control->IsDragging(), false) << "no cat was taken";
}

TEST_F(PaletteScrollTest, EachTileNamesItsInstrument) {
    // Listed in slot order: entry i belongs to label i.
    const char* names[] = {"Kick", "Snare", "Bass", "Chords", "Arp", "Lead", "Voice", "Perc"};
    for (int i = 0; i < 8; ++i) {
        auto* label = engine->FindByName("Palette Label " + std::to_string(i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetComponent<platform::UiText>()->text, names[i]);
    }
}

}  // namespace
