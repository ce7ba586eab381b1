/*
 * Holds a walker that remembers the shape of the UI tree against a plain walk that searches it
 * anew. Both walks are written out as lines of text, so a difference in order, geometry or image
 * shows up as a plain mismatch. One long test changes the tree row by row, and after each change
 * it checks the text and whether the walker had to rebuild what it remembers. The fixture's single
 * walker carries that memory from row to row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiImage.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiSlider.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiWalker.h"
#include "platform/ui/ui_support.h"
#include "support/EngineFixture.h"

using namespace platform;
using ui_support::MakeBox;

namespace {

// What a walk visited: each node's name, rectangle, clip and the image it found.
std::string Describe(const UiNode& node, const UiImage* image) {
    // Keeps two decimals by cutting off the rest: 12.345 becomes "1234". Smaller differences
    // between the walks go unnoticed.
    auto rounded = [](float v) { return std::to_string(static_cast<int>(v * 100)); };
    return node.object->name + " " + rounded(node.rect.x) + "," + rounded(node.rect.y) + "," +
           rounded(node.rect.width) + "," + rounded(node.rect.height) + " clip " + rounded(node.clip.width) +
           " angle " + rounded(node.angleDegrees) + (image ? " image " + image->sprite : "");
}

class WalkerTest : public testing_support::EngineFixture {
  protected:
    WalkerTest() {
        canvas = &ui_support::MakeCanvas(*engine, 200, 200, 200, 200);
        auto& panel = MakeBox(*engine, canvas->Object(), "Panel", 10, 10, 100, 100);
        panel.AddComponent<UiImage>([](UiImage& image) { image.sprite = "panel"; });
        auto& row = MakeBox(*engine, panel, "Row", 0, 0, 50, 50);
        row.AddComponent<UiScrollView>();
        // The cell ends at 40 + 30 = 70 inside a row only 50 wide, so it sticks out of the scroll
        // view around it.
        MakeBox(*engine, row, "Cell", 40, 40, 30, 30).AddComponent<UiText>();
        MakeBox(*engine, canvas->Object(), "Hidden", 0, 0, 20, 20).SetActive(false);
    }

    // Both walks, as text; the cached one must match the plain one exactly. With widgetsOnly, the objects
    // with no image, text or slider and no children are left out.
    std::vector<std::string> Plain(bool widgetsOnly = false) {
        // Asks each object for its components during the walk, so nothing here can be out of date.
        std::vector<std::string> seen;
        WalkUi(*engine, [&](const UiNode& node) {
            const SceneObject& object = *node.object;
            bool bare = !object.GetComponent<UiImage>() && !object.GetComponent<UiText>() &&
                        !object.GetComponent<UiSlider>() && object.GetTransform().ChildCount() == 0;
            if (!widgetsOnly || !bare) seen.push_back(Describe(node, object.GetComponent<UiImage>()));
            return true;
        });
        return seen;
    }
    std::vector<std::string> Cached() {
        std::vector<std::string> seen;
        walker.Walk(*engine, [&](const UiWidgetNode& node) {
            // Takes the image from the node itself, which tests the walker's own record instead of
            // a new search.
            seen.push_back(Describe(node, node.image));
            return true;
        });
        return seen;
    }
    std::vector<std::string> CachedWidgets() {
        std::vector<std::string> seen;
        walker.WalkWidgets(*engine, [&](const UiWidgetNode& node) {
            seen.push_back(Describe(node, node.image));
            return true;
        });
        return seen;
    }

    Canvas* canvas = nullptr;
    UiWalker walker;
};

TEST_F(WalkerTest, SeesEveryChangeOfTheTreeAsThePlainWalkDoes) {
    // Searches again at each call, so a row can reach objects that an earlier row made. Paths
    // start below the first canvas.
    auto find = [&](const char* path) { return canvas->Object().FindChild(path); };
    struct Row {
        const char* name;
        std::function<void()> change;
        bool rebuilds;
    };
    // Rows add up and cannot be shuffled: "New" must exist before it gets an image or is
    // destroyed, and the panel's sprite is edited before its image is marked. Values and SetActive
    // are expected to be read live without a rebuild, while a changed set of objects, components
    // or enabled canvases needs one. The marked row does not flush, so the mark alone must be
    // noticed.
    const std::vector<Row> rows = {
        {"nothing changed", [] {}, false},
        {"moved and turned",
         [&] {
             find("Panel")->GetTransform().localPosition = {5, 7, 0};
             find("Panel/Row")->GetTransform().localRotation = Quat::FromEulerDegrees({0, 0, 30});
         },
         false},
        {"layout and sprite edited",
         [&] {
             find("Panel")->GetComponent<UiRect>()->sizeDelta = {80, 60};
             find("Panel")->GetComponent<UiImage>()->sprite = "other";
         },
         false},
        {"object shown and hidden",
         [&] {
             find("Hidden")->SetActive(true);
             find("Panel/Row")->SetActive(false);
         },
         false},
        {"child added", [&] { MakeBox(*engine, *find("Panel"), "New", 1, 1, 5, 5); }, true},
        {"component added", [&] { find("Panel/New")->AddComponent<UiImage>(); }, true},
        {"component marked", [&] { engine->Destroy(*find("Panel")->GetComponent<UiImage>()); }, true},
        {"object destroyed",
         [&] {
             engine->Destroy(*find("Panel/New"));
             engine->FlushDestroys();
         },
         true},
        {"reparented", [&] { find("Hidden")->GetTransform().SetParent(find("Panel")); }, true},
        {"second canvas",
         [&] {
             auto& other = ui_support::MakeCanvas(*engine, 200, 200, 100, 100);
             MakeBox(*engine, other.Object(), "Top", 0, 0, 10, 10);
         },
         true},
        {"canvas disabled", [&] { canvas->SetEnabled(false); }, true},
    };
    // Builds the record up front; otherwise that first build would be counted against the "nothing
    // changed" row.
    Cached();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        // Read after the change and before the walk, so the comparison below covers only rebuilds
        // made by Cached().
        int before = walker.RebuildCount();
        EXPECT_EQ(Cached(), Plain());
        EXPECT_EQ(walker.RebuildCount() > before, row.rebuilds);
        EXPECT_EQ(CachedWidgets(), Plain(true));
    }
}

}  // namespace
