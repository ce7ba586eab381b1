/*
 * Checks the arithmetic that turns anchored UI rectangles into screen pixels and back. The first
 * tests hand frames and cameras straight to the geometry functions; the fixture tests build small
 * object trees and go through canvas, parent chain and transforms. In both, a layout becomes a
 * frame in canvas units, which a camera scales to pixels with y growing downwards. The last two
 * tests deal with remembered results: they change a scene or a setting step by step and expect the
 * answers to follow at once, so their steps build on one another and their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/core/KeptComponent.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectMath.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/ui_support.h"
#include "support/EngineFixture.h"

using namespace platform;

namespace {

void ExpectRect(const ScreenRect& got, ScreenRect want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.width, want.width);
    EXPECT_FLOAT_EQ(got.height, want.height);
}

// On a 1080 x 960 screen the ratios to the reference are 1 for the width and 0.5 for the height. A
// weight w gives 0.5 to the power w, so 0.5 gives about 0.707, where a plain average would give
// 0.75. Weight 7 has to act as 1; unclamped it would give about 0.008.
TEST(CanvasFit, BlendsWidthAndHeightRatios) {
    struct Row {
        const char* name;
        Vec2 screen;
        float heightWeight;
        float pixelsPerUnit;
    } rows[] = {
        {"same shape, half size", {540, 960}, 0.5f, 0.5f},
        {"reference size", {1080, 1920}, 0.3f, 1.0f},
        {"wide screen matching width", {1080, 960}, 0.0f, 1.0f},
        {"wide screen matching height", {1080, 960}, 1.0f, 0.5f},
        {"wide screen halfway is the geometric mean", {1080, 960}, 0.5f, std::sqrt(0.5f)},
        {"weight above 1 is clamped", {1080, 960}, 7.0f, 0.5f},
        {"empty screen keeps one pixel a unit", {0, 960}, 0.5f, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The empty screen has a width ratio of zero. A scale of zero could not be turned back
        // from pixels to units, so 1 is expected there.
        EXPECT_FLOAT_EQ(FitCanvas(row.screen, {1080, 1920}, row.heightWeight).pixelsPerUnit,
                        row.pixelsPerUnit);
    }
}

TEST(ChildFrame, PlacesRectanglesByAnchorsPivotAndOffsets) {
    // A 400 x 200 parent whose pivot is its centre, at canvas (500, 300), one unit a canvas unit.
    UiFrame parent{{500, 300}, {400, 200}, {0.5f, 0.5f}, {1, 1}};
    // With the origin at zero and one pixel a unit, the expected rectangles can be read as canvas
    // units.
    CanvasCamera camera{{0, 0}, 1};
    // The layout values are the two anchors, the pivot, the size delta and the anchored position.
    // The parent spans 300 to 700 across and 200 to 400 down. The size delta is added to the span
    // between the anchors: the inset row gets 400 - 20 = 380 by 200 - 20 = 180, and centred on
    // (500, 300) it starts at 500 - 190 = 310.
    struct Row {
        const char* name;
        RectLayout layout;
        Vec2 localOffset;
        Vec2 localScale;
        ScreenRect expected;
    } rows[] = {
        {"centred point anchors",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}},
         {0, 0},
         {1, 1},
         {450, 275, 100, 50}},
        {"stretched with an inset",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}},
         {0, 0},
         {1, 1},
         {310, 210, 380, 180}},
        {"top-left anchor and pivot",
         {{0, 0}, {0, 0}, {0, 0}, {60, 40}, {10, 20}},
         {0, 0},
         {1, 1},
         {310, 220, 60, 40}},
        {"bottom-right pivot",
         {{1, 1}, {1, 1}, {1, 1}, {60, 40}, {0, 0}},
         {0, 0},
         {1, 1},
         {640, 360, 60, 40}},
        {"stretched across, fixed height at the top",
         {{0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 5}},
         {0, 0},
         {1, 1},
         {300, 205, 400, 30}},
        {"transform offset adds to the anchored position",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 0}},
         {-30, 40},
         {1, 1},
         {430, 315, 100, 50}},
        {"scale grows about the pivot",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {100, 50}, {0, 0}},
         {0, 0},
         {2, 2},
         {400, 200, 200, 100}},
        {"negative scale mirrors but stays upright",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {0, 0}},
         {0, 0},
         {-1, 1},
         {400, 300, 100, 50}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // In the transform offset row the pivot lands at 500 + 10 - 30 = 480 and 300 + 40 = 340;
        // half of 100 x 50 taken off gives (430, 315). In the mirrored row the box runs left from
        // its pivot at 500, so the result starts at 400 and keeps a positive width.
        ExpectRect(FrameToScreen(ChildFrame(parent, row.layout, row.localOffset, row.localScale), camera),
                   row.expected);
    }
}

TEST(ChildFrame, ScaleOfAParentReachesItsChildren) {
    UiFrame parent{{100, 100}, {200, 200}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    RectLayout corner{{1, 1}, {1, 1}, {0.5f, 0.5f}, {40, 40}, {0, 0}};
    // The child's pivot lands at 100 + 50 = 150. Half its 20 units taken off gives 140, which two
    // pixels a unit turn into 280.
    UiFrame child = ChildFrame(parent, corner, {0, 0}, {1, 1});
    // The parent's corner lies 100 own units from its pivot, 50 canvas units; the child is 20 units wide.
    ExpectRect(FrameToScreen(child, {{0, 0}, 2}), {280, 280, 40, 40});
}

TEST(ScreenRect, ContainsItsTopLeftEdgesButNotItsBottomRight) {
    // The rectangle covers 10 up to 40 and 20 up to 60. Because the far edges are left out, two
    // rectangles that touch do not both claim a point on their shared edge.
    ScreenRect rect{10, 20, 30, 40};
    struct Row {
        Vec2 point;
        bool inside;
    } rows[] = {{{10, 20}, true},  {{39.99f, 59.99f}, true}, {{40, 30}, false},
                {{20, 60}, false}, {{9.99f, 30}, false},     {{25, 19.99f}, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "(" << row.point.x << ", " << row.point.y << ")");
        EXPECT_EQ(rect.Contains(row.point), row.inside);
    }
    // With no size the near edge is also the far edge, so even its own corner is outside.
    ScreenRect empty{10, 20, 0, 0};
    EXPECT_FALSE(empty.Contains({10, 20}));
    // The overlap runs from the larger start to the smaller end: 30 to 40 across, 20 to 30 down.
    ExpectRect(rect.Intersect({30, 0, 100, 30}), {30, 20, 10, 10});
    // Rectangles that do not meet give a size of zero, not a negative one.
    ExpectRect(rect.Intersect({100, 100, 5, 5}), {100, 100, 0, 0});
}

TEST(ScreenToFrameLocal, MeasuresFromThePivotInOwnUnits) {
    // The size and the pivot fraction do not enter the results below, since distances are counted
    // from the pivot point itself.
    UiFrame frame{{200, 100}, {80, 40}, {0.25f, 0.5f}, {2, 2}};
    CanvasCamera camera{{10, 20}, 0.5f};
    Vec2 local;
    ASSERT_TRUE(ScreenToFrameLocal(frame, camera, {110, 70}, local));
    EXPECT_FLOAT_EQ(local.x, 0);
    EXPECT_FLOAT_EQ(local.y, 0);
    // The way back takes off the origin and divides by the camera scale: (120 - 10) / 0.5 = 220
    // and (60 - 20) / 0.5 = 80. That is (20, -20) from the pivot, and the frame's own scale of 2
    // makes it (10, -10).
    ASSERT_TRUE(ScreenToFrameLocal(frame, camera, {120, 60}, local));
    EXPECT_FLOAT_EQ(local.x, 10);
    EXPECT_FLOAT_EQ(local.y, -10);
    // A camera with no pixels a unit cannot be inverted, so the call must report failure.
    EXPECT_FALSE(ScreenToFrameLocal(frame, {{0, 0}, 0}, {1, 1}, local));
}

class UiRectTest : public testing_support::EngineFixture {};

TEST_F(UiRectTest, ConvertsThroughTheParentChainWithTheCanvasCamera) {
    // A 540 x 960 window showing a 1080 x 1920 canvas: one unit is half a pixel.
    auto& canvas = ui_support::MakeCanvas(*engine, 540, 960, 1080, 1920);
    auto& panel = ui_support::MakeBox(*engine, canvas.Object(), "Panel", 100, 200, 400, 400);
    auto& button = ui_support::MakeBox(*engine, panel, "Button", 50, 60, 100, 80);
    auto camera = canvas.Camera();
    ASSERT_FLOAT_EQ(camera.pixelsPerUnit, 0.5f);

    ScreenRect rect;
    // Offsets add up in canvas units, 100 + 50 = 150 and 200 + 60 = 260, and the camera then
    // halves position and size.
    ASSERT_TRUE(ScreenRectOf(button, camera, rect));
    ExpectRect(rect, {75, 130, 50, 40});

    auto& buttonRect = *button.GetComponent<UiRect>();
    EXPECT_TRUE(ScreenPointInRect(buttonRect, {75, 130}, camera));
    EXPECT_TRUE(ScreenPointInRect(buttonRect, {124.9f, 169.9f}, camera));
    // The right edge lies at 75 + 50 = 125 and already counts as outside.
    EXPECT_FALSE(ScreenPointInRect(buttonRect, {125, 150}, camera));
    EXPECT_FALSE(ScreenPointInRect(buttonRect, {74, 150}, camera));

    // Local points are the button's own units from its pivot (its top-left corner here).
    Vec2 local;
    ASSERT_TRUE(ScreenPointToLocalPoint(buttonRect, {100, 150}, camera, local));
    EXPECT_FLOAT_EQ(local.x, 50);
    EXPECT_FLOAT_EQ(local.y, 40);
    // The canvas's own point is measured from its centre.
    ASSERT_TRUE(ScreenPointToLocalPoint(canvas.Object(), {0, 0}, camera, local));
    EXPECT_FLOAT_EQ(local.x, -540);
    EXPECT_FLOAT_EQ(local.y, -960);

    // Moving the panel by its transform moves the button with it.
    panel.GetTransform().localPosition = {200, 0, 0};
    // 200 canvas units are 100 pixels, so x goes from 75 to 175.
    ASSERT_TRUE(ScreenRectOf(button, camera, rect));
    ExpectRect(rect, {175, 130, 50, 40});
}

TEST_F(UiRectTest, ObjectsWithoutRectangleFillTheirParentAndOutsideACanvasNothingResolves) {
    auto& canvas = ui_support::MakeCanvas(*engine, 100, 100, 100, 100);
    auto& box = ui_support::MakeBox(*engine, canvas.Object(), "Box", 10, 10, 30, 20);
    auto& plain = Make("Plain", &box);
    ScreenRect rect;
    ASSERT_TRUE(ScreenRectOf(plain, canvas.Camera(), rect));
    ExpectRect(rect, {10, 10, 30, 20});

    // A UiRect alone is not enough: with no canvas above it there is no frame to measure from.
    auto& loose = Make("Loose");
    auto& looseRect = loose.AddComponent<UiRect>();
    Vec2 local{7, 7};
    EXPECT_FALSE(ScreenPointToLocalPoint(looseRect, {0, 0}, {}, local));
    EXPECT_FALSE(ScreenPointInRect(looseRect, {0, 0}, {}));
    EXPECT_EQ(FindCanvas(loose), nullptr);
    EXPECT_EQ(FindCanvas(plain), &canvas);
}

TEST_F(UiRectTest, FitInsideKeepsTheWholeReferenceAreaOnScreen) {
    struct Row {
        const char* name;
        int width, height;
        float pixelsPerUnit;
    } rows[] = {{"wider than the reference", 1080, 960, 0.5f},
                {"taller than the reference", 540, 1920, 0.5f},
                {"same shape", 270, 480, 0.25f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The smaller ratio wins: 1080 x 960 gives 1 and 0.5, so 0.5; the larger would push part
        // of the reference area off the screen. Each pass adds a canvas and overwrites the one
        // shared ScreenSize, so a canvas is asked only during its own pass.
        auto& canvas = ui_support::MakeCanvas(*engine, row.width, row.height, 1080, 1920);
        canvas.fitInside = true;
        EXPECT_FLOAT_EQ(canvas.Camera().pixelsPerUnit, row.pixelsPerUnit);
    }
}

}  // namespace

// Kept lookups must give what a fresh search gives after every kind of change to the scene's shape, and read
// the layout live in between.
TEST_F(UiRectTest, KeptLookupsFollowEveryChangeOfTheScenesShape) {
    auto& canvas = ui_support::MakeCanvas(*engine, 540, 960, 1080, 1920);
    // Both canvases read the same ScreenSize, so this call must repeat the window size or it would
    // change the first canvas as well.
    auto& other = ui_support::MakeCanvas(*engine, 540, 960, 540, 960);
    auto& panel = ui_support::MakeBox(*engine, canvas.Object(), "Panel", 100, 200, 400, 400);
    auto& button = ui_support::MakeBox(*engine, panel, "Button", 50, 60, 100, 80);
    auto& spare = ui_support::MakeBox(*engine, other.Object(), "Spare", 0, 0, 10, 10);
    // These two live through all the steps, so an answer remembered in one step could turn stale
    // in the next.
    KeptComponent<UiRect> kept;
    CanvasPath path;
    // Compares the kept answers with searches made anew. A failing ASSERT here leaves only the
    // lambda, and the later steps still run.
    auto expectFresh = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(kept.Of(button), button.GetComponent<UiRect>());
        EXPECT_EQ(path.CanvasOf(button), FindCanvas(button));
        UiFrame keptFrame, freshFrame;
        auto* found = FindCanvas(button);
        // Outside a canvas there is no camera to ask, so both routes get the same default one.
        CanvasCamera camera = found ? found->Camera() : CanvasCamera{};
        bool keptResolves = path.ResolveFrame(button, camera, keptFrame);
        ASSERT_EQ(keptResolves, ResolveFrame(button, camera, freshFrame));
        if (!keptResolves) return;
        // Plain EQ instead of FLOAT_EQ: both routes have to agree exactly, not just closely.
        EXPECT_EQ(keptFrame.pivotPoint.x, freshFrame.pivotPoint.x);
        EXPECT_EQ(keptFrame.pivotPoint.y, freshFrame.pivotPoint.y);
        EXPECT_EQ(keptFrame.size.x, freshFrame.size.x);
        EXPECT_EQ(keptFrame.size.y, freshFrame.size.y);
        EXPECT_EQ(keptFrame.scale.x, freshFrame.scale.x);
    };
    expectFresh("first look");
    // Two null answers would also count as equal, so this proves there is a component to lose
    // later.
    ASSERT_NE(kept.Of(button), nullptr);

    // Layout values change without a change of shape: read live.
    panel.GetComponent<UiRect>()->anchoredPosition = {300, 10};
    panel.GetTransform().localScale = {0.5f, 2, 1};
    expectFresh("layout moved");

    UiRect* first = button.GetComponent<UiRect>();
    engine->Destroy(*first);
    // The component is only marked until FlushDestroys runs, yet the lookups must already treat it
    // as gone.
    expectFresh("rectangle marked");
    EXPECT_EQ(kept.Of(button), nullptr);
    engine->FlushDestroys();
    // The last kept answer was null; it must not stick once a component exists again.
    button.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {7, 9}; });
    expectFresh("a new rectangle");

    button.GetTransform().SetParent(&spare);
    expectFresh("moved under another canvas");
    EXPECT_EQ(path.CanvasOf(button), &other);

    // The panel now carries a canvas besides its rectangle, so the search upwards from the button
    // ends there and not at the outer canvas.
    panel.AddComponent<Canvas>();
    button.GetTransform().SetParent(&panel);
    expectFresh("a nested canvas is the nearest");

    button.GetTransform().SetParent(nullptr);
    expectFresh("out of every canvas");
    EXPECT_EQ(path.CanvasOf(button), nullptr);

    // Asked about another object, the lookups are that object's.
    EXPECT_EQ(kept.Of(spare), spare.GetComponent<UiRect>());
    EXPECT_EQ(path.CanvasOf(spare), &other);
}

// The camera is remembered between calls: every input it follows must still move it at once.
TEST_F(UiRectTest, TheCameraFollowsEachChangeOfTheScreenAndTheCanvasSettings) {
    auto& canvas = ui_support::MakeCanvas(*engine, 1080, 1920, 1080, 1920);
    // This is the object MakeCanvas filled in. The rows write its fields directly, and nothing
    // tells the canvas about it.
    auto& screen = *engine->GetServices().Get<ScreenSize>();
    ASSERT_FLOAT_EQ(canvas.Camera().pixelsPerUnit, 1.0f);
    struct Row {
        const char* name;
        std::function<void()> change;
        float pixelsPerUnit;
    } rows[] = {
        {"screen halved",
         [&] {
             screen.widthPixels = 540;
             screen.heightPixels = 960;
         },
         0.5f},
        {"wider screen, geometric blend", [&] { screen.widthPixels = 1080; }, std::sqrt(0.5f)},
        {"weight on the height", [&] { canvas.heightWeight = 1; }, 0.5f},
        {"weight on the width", [&] { canvas.heightWeight = 0; }, 1.0f},
        {"fit inside", [&] { canvas.fitInside = true; }, 0.5f},
        {"taller reference", [&] { canvas.referenceHeight = 3840; }, 0.25f},
        {"narrower reference",
         [&] {
             canvas.fitInside = false;
             canvas.referenceWidth = 540;
         },
         2.0f},
    };
    // Rows add up. The blend row has ratios 1 and 0.5 and relies on the default weight of 0.5. The
    // taller reference gives 960 / 3840 = 0.25, and the last row returns to weight 0, so the width
    // alone counts: 1080 / 540 = 2.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_FLOAT_EQ(canvas.Camera().pixelsPerUnit, row.pixelsPerUnit);
        // The second call finds nothing changed and must repeat the first answer.
        EXPECT_FLOAT_EQ(canvas.Camera().pixelsPerUnit, row.pixelsPerUnit);
    }
}
