/*
 * Sends pointer events through the engine and checks which UI object gets them and how buttons,
 * scroll views, sliders and rows react. Events are pushed into the PointerInput service, the next
 * frame delivers them in order, and handlers add lines to a shared trace that is compared with the
 * expected list. Other cases ask PointerDispatcher for the target at a point or call the widgets'
 * methods directly. Boxes and events share one origin and scale, so the numbers of both can be
 * compared as they stand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/PointerInput.h"
#include "platform/ui/PointerDispatch.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiHorizontalLayout.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiSlider.h"
#include "platform/ui/ui_support.h"
#include "support/EngineFixture.h"

using namespace platform;
using ui_support::MakeBox;

namespace {

// One unit is one pixel: a 400 x 400 canvas on a 400 x 400 screen.
class DispatchTest : public testing_support::EngineFixture {
  protected:
    DispatchTest() {
        InstallPointerDispatch(*engine);
        canvas = &ui_support::MakeCanvas(*engine, 400, 400, 400, 400);
    }

    // A box whose handler writes "name:event" into the trace.
    PointerHandler& Traced(SceneObject& object) {
        // Copied because the handlers run long after this call, and a copy does not depend on the
        // object still being there.
        std::string name = object.name;
        return object.AddComponent<PointerHandler>([this, name](PointerHandler& h) {
            h.onDown = [this, name](const PointerEventData&) { trace.push_back(name + ":down"); };
            h.onDrag = [this, name](const PointerEventData& e) {
                // The entry holds the current x and the x of the press, cut to whole numbers:
                // drag@250/50 is a pointer now at 250 that went down at 50.
                trace.push_back(name + ":drag@" + std::to_string(static_cast<int>(e.screenPosition.x)) + "/" +
                                std::to_string(static_cast<int>(e.pressPosition.x)));
            };
            h.onUp = [this, name](const PointerEventData&) { trace.push_back(name + ":up"); };
            h.onClick = [this, name](const PointerEventData&) { trace.push_back(name + ":click"); };
        });
    }
    SceneObject& TracedBox(const std::string& name, float x, float y, float w, float h,
                           SceneObject* parent = nullptr) {
        // Without a parent the box goes directly on the canvas; with one, x and y count from the
        // parent.
        auto& box = MakeBox(*engine, parent ? *parent : canvas->Object(), name, x, y, w, h);
        Traced(box);
        return box;
    }
    PointerInput& Input() { return *engine->GetServices().Get<PointerInput>(); }
    // Queues the events and runs one frame, whose input phase delivers them.
    void Send(std::initializer_list<PointerEvent> events) {
        for (const auto& event : events) Input().Push(event);
        StepFrames(1);
    }
    static PointerEvent Down(float x, float y) { return {PointerEventType::Down, {x, y}}; }
    static PointerEvent MoveTo(float x, float y) { return {PointerEventType::Move, {x, y}}; }
    static PointerEvent Up(float x, float y) { return {PointerEventType::Up, {x, y}}; }

    Canvas* canvas = nullptr;
    std::vector<std::string> trace;
};

TEST_F(DispatchTest, ClickNeedsPressAndReleaseOnTheSameTarget) {
    TracedBox("A", 0, 0, 100, 100);
    TracedBox("B", 200, 0, 100, 100);
    // The rows share one scene and one input state. Each either ends with a release or never
    // presses, so no press is carried over into the next. They also show that a pressed box keeps
    // getting the drag while the pointer is over another box, and that a press cut short by a
    // second one ends with up but no click.
    struct Row {
        const char* name;
        std::vector<PointerEvent> events;
        std::vector<std::string> expected;
    } rows[] = {
        {"press and release on A", {Down(50, 50), Up(60, 60)}, {"A:down", "A:up", "A:click"}},
        {"press on A, release on B", {Down(50, 50), Up(250, 50)}, {"A:down", "A:up"}},
        {"press outside, release on A", {Down(150, 150), Up(50, 50)}, {}},
        {"leave A and come back before the release",
         {Down(50, 50), MoveTo(250, 50), MoveTo(40, 40), Up(40, 40)},
         {"A:down", "A:drag@250/50", "A:drag@40/50", "A:up", "A:click"}},
        {"moves without a press reach nobody", {MoveTo(50, 50), MoveTo(250, 50)}, {}},
        {"a second press ends the first one",
         {Down(50, 50), Down(250, 50), Up(250, 50)},
         {"A:down", "A:up", "B:down", "B:up", "B:click"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the entries of earlier rows would be compared as well.
        trace.clear();
        for (const auto& event : row.events) Input().Push(event);
        StepFrames(1);
        EXPECT_EQ(trace, row.expected);
    }
    // The pointer rests where the last event of the last row left it.
    EXPECT_EQ(Input().Position(), (Vec2{250, 50}));
}

TEST_F(DispatchTest, TheTopmostTargetTakesThePress) {
    auto& under = TracedBox("Under", 0, 0, 200, 200);
    TracedBox("Child", 50, 50, 50, 50, &under);
    TracedBox("Over", 150, 150, 100, 100);
    // Drawn pieces without a handler do not take presses from what lies below them.
    auto& decoration = MakeBox(*engine, canvas->Object(), "Decoration", 0, 0, 400, 400);
    // This image covers the whole canvas and comes after the other boxes, so if plain images took
    // presses, none of the rows below would find its box.
    decoration.AddComponent<UiImage>();

    // The points are chosen where boxes overlap: 160/160 lies in Under, which reaches to 200, and
    // in Over, which begins at 150.
    struct Row {
        const char* name;
        Vec2 point;
        const char* expected;
    } rows[] = {{"child drawn after its parent", {60, 60}, "Child"},
                {"parent where no child is", {10, 10}, "Under"},
                {"later sibling over an earlier one", {160, 160}, "Over"},
                {"nothing with a handler", {390, 10}, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SceneObject* target = PointerDispatcher::TargetAt(*engine, row.point);
        EXPECT_EQ(target ? target->name : "none", row.expected ? row.expected : "none");
    }
}

TEST_F(DispatchTest, BlockingImagesInactiveObjectsAndDisabledHandlersAreSkippedOrShield) {
    TracedBox("Button", 0, 0, 100, 100);
    // Hidden and Disabled cover the same area as Button and come after it, so either would win the
    // press if it were still considered.
    auto& hidden = TracedBox("Hidden", 0, 0, 100, 100);
    hidden.SetActive(false);
    auto& disabled = TracedBox("Disabled", 0, 0, 100, 100);
    disabled.GetComponent<PointerHandler>()->SetEnabled(false);
    EXPECT_EQ(PointerDispatcher::TargetAt(*engine, {50, 50})->name, "Button");

    auto& popup = MakeBox(*engine, canvas->Object(), "Popup", 0, 0, 60, 60);
    // The popup has no handler of its own. Its blocking image must swallow the press at 30/30,
    // while 80/80 lies beyond its 60 units and still reaches Button.
    popup.AddComponent<UiImage>([](UiImage& image) { image.blocksPointer = true; });
    Send({Down(30, 30), Up(30, 30)});
    EXPECT_TRUE(trace.empty());
    Send({Down(80, 80), Up(80, 80)});
    EXPECT_EQ(trace, (std::vector<std::string>{"Button:down", "Button:up", "Button:click"}));
}

TEST_F(DispatchTest, AHandlerThatDestroysItsObjectEndsThePress) {
    auto& box = TracedBox("Box", 0, 0, 100, 100);
    // Only onDown is replaced. The handlers for drag, up and click still write to the trace, so
    // their absence below proves that they were not called.
    box.GetComponent<PointerHandler>()->onDown = [this, &box](const PointerEventData&) {
        trace.push_back("Box:down");
        engine->Destroy(box);
    };
    // The move and the release travel in the same frame as the press, so they are delivered right
    // after the object was destroyed from inside its own handler.
    Send({Down(10, 10), MoveTo(20, 20), Up(20, 20)});
    EXPECT_EQ(trace, (std::vector<std::string>{"Box:down"}));
    // The dispatcher must let go of the object as well, or it would keep pointing at something
    // that no longer exists.
    EXPECT_EQ(engine->GetServices().Get<PointerDispatcher>()->PressedObject(), nullptr);
}

TEST_F(DispatchTest, ButtonsClickOnceAndShowThePressWhileHeld) {
    auto& object = MakeBox(*engine, canvas->Object(), "Button", 0, 0, 100, 100);
    int clicks = 0;
    auto& button = object.AddComponent<UiButton>();
    button.AddClickHandler([&] { ++clicks; });
    // Press and release go in separate frames, so the held state can be seen in between.
    Send({Down(10, 10)});
    EXPECT_TRUE(button.IsPressed());
    Send({Up(10, 10)});
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(clicks, 1);

    // A button that is not interactable must ignore the press altogether: no click and no pressed
    // look.
    button.interactable = false;
    Send({Down(10, 10), Up(10, 10)});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.IsPressed());
}

TEST_F(DispatchTest, ScrollViewsClipTheirContentForPresses) {
    // The view covers screen x 100 to 300, while its content is 600 wide and runs on to 700.
    auto& view = MakeBox(*engine, canvas->Object(), "View", 100, 0, 200, 100);
    auto& scroll = view.AddComponent<UiScrollView>();
    auto& content = MakeBox(*engine, view, "Content", 0, 0, 600, 100);
    scroll.content = Ref<SceneObject>(content);
    TracedBox("Inside", 0, 0, 100, 100, &content);
    TracedBox("Beyond", 400, 0, 100, 100, &content);

    // Beyond sits at screen x 500..600, outside the view: the press finds nothing.
    EXPECT_EQ(PointerDispatcher::TargetAt(*engine, {150, 50})->name, "Inside");
    // 350 is over the content but past the view's edge at 300, so neither the content's boxes nor
    // the view itself may answer.
    EXPECT_EQ(PointerDispatcher::TargetAt(*engine, {350, 50}), nullptr);

    scroll.SetHorizontalPosition(1);  // the content moves left by 600 - 200: Beyond now sits at 100..200
    EXPECT_EQ(PointerDispatcher::TargetAt(*engine, {150, 50})->name, "Beyond");
    // After scrolling, Beyond ends at 200. At 250 there is only bare content without a handler, so
    // the press falls to the view, which needs it for dragging.
    EXPECT_EQ(PointerDispatcher::TargetAt(*engine, {250, 50})->name, "View");
}

TEST_F(DispatchTest, ScrollViewPositionIsClampedAndFollowsADrag) {
    auto& view = MakeBox(*engine, canvas->Object(), "View", 0, 0, 200, 100);
    auto& scroll = view.AddComponent<UiScrollView>();
    auto& content = MakeBox(*engine, view, "Content", 0, 0, 600, 100);
    scroll.content = Ref<SceneObject>(content);
    auto& contentRect = *content.GetComponent<UiRect>();

    // The content can move by 600 - 200 = 400 units. Position 0.5 is an offset of -200, and 3 is
    // cut to 1, which gives -400.
    struct Row {
        float position, expectedPosition, expectedOffset;
    } rows[] = {{0.5f, 0.5f, -200}, {-1, 0, 0}, {3, 1, -400}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        scroll.SetHorizontalPosition(row.position);
        EXPECT_FLOAT_EQ(scroll.HorizontalPosition(), row.expectedPosition);
        EXPECT_FLOAT_EQ(contentRect.anchoredPosition.x, row.expectedOffset);
    }

    // Dragging 100 pixels left reveals a quarter of the 400-unit range.
    scroll.SetHorizontalPosition(0);
    // The movement turns into a position by dividing by the range: 100 / 400 = 0.25. Moving left
    // raises the position.
    Send({Down(150, 50), MoveTo(50, 50), Up(50, 50)});
    EXPECT_FLOAT_EQ(scroll.HorizontalPosition(), 0.25f);

    // Content that fits does not scroll.
    contentRect.sizeDelta.x = 150;
    // With 150 units of content in a view of 200 the range would be negative, so the offset has to
    // stay 0 whatever position is set.
    scroll.SetHorizontalPosition(1);
    EXPECT_FLOAT_EQ(contentRect.anchoredPosition.x, 0);

    // Another content object, or a new rectangle on it, is followed at once.
    auto& wider = MakeBox(*engine, view, "Wider", 0, 0, 500, 100);
    scroll.content = Ref<SceneObject>(wider);
    scroll.SetHorizontalPosition(1);
    // The new content is 500 wide, so its range is 500 - 200 = 300; the old content's width must
    // not be used.
    EXPECT_FLOAT_EQ(wider.GetComponent<UiRect>()->anchoredPosition.x, -300);
    engine->Destroy(*wider.GetComponent<UiRect>());
    // Carries out the pending destruction, so the old rectangle is gone before a new one is added
    // to the same object.
    engine->FlushDestroys();
    auto& widest = wider.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1000, 100}; });
    scroll.SetHorizontalPosition(1);
    // 1000 - 200 = 800: the width comes from the new rectangle, so the view may not hold on to the
    // one it used before.
    EXPECT_FLOAT_EQ(widest.anchoredPosition.x, -800);
}

TEST_F(DispatchTest, SliderValueIsClampedAndSetAlongItsLength) {
    auto& object = MakeBox(*engine, canvas->Object(), "Slider", 100, 0, 200, 40);
    auto& slider = object.AddComponent<UiSlider>([](UiSlider& s) {
        s.minValue = 10;
        s.maxValue = 20;
    });
    std::vector<float> changes;
    slider.AddValueChangedHandler([&](float value) { changes.push_back(value); });
    // The order matters: -3 is raised to 10, so the last row sets a value the slider already has
    // and must not cause a fourth call.
    struct Row {
        float set, expected;
    } rows[] = {{15, 15}, {25, 20}, {-3, 10}, {10, 10}};
    for (const auto& row : rows) {
        slider.SetValue(row.set);
        EXPECT_FLOAT_EQ(slider.Value(), row.expected) << "set " << row.set;
    }
    EXPECT_EQ(changes, (std::vector<float>{15, 20, 10}));  // no call when the value stays

    // The slider covers x 100 to 300, so 150 is a quarter of the way: 10 + 0.25 * 10 = 12.5. The
    // press alone sets the value, without a drag.
    Send({Down(150, 20)});
    EXPECT_FLOAT_EQ(slider.Value(), 12.5f);
    // 900 is far outside the slider and even the canvas, but the drag still belongs to the pressed
    // slider and is held at its end.
    Send({MoveTo(900, 20), Up(900, 20)});
    EXPECT_FLOAT_EQ(slider.Value(), 20);
    EXPECT_FLOAT_EQ(slider.NormalizedValue(), 1);
}

TEST_F(DispatchTest, HorizontalLayoutRowsActiveChildrenAndFitsItsWidth) {
    // The starting width of 10 is deliberately too small for the children, so the fitted width
    // below can only come from Arrange.
    auto& row = MakeBox(*engine, canvas->Object(), "Row", 0, 0, 10, 50);
    auto& layout = row.AddComponent<UiHorizontalLayout>([](UiHorizontalLayout& l) {
        l.spacing = 10;
        l.paddingLeft = 5;
        l.paddingRight = 7;
        l.fitWidth = true;
    });
    auto& a = MakeBox(*engine, row, "A", 0, 0, 40, 20);
    // If the hidden child were counted, its 99 units and one more gap would push B to the right
    // and widen the row.
    auto& hidden = MakeBox(*engine, row, "Hidden", 0, 0, 99, 20);
    hidden.SetActive(false);
    auto& b = MakeBox(*engine, row, "B", 0, 0, 60, 20);
    // With the pivot in the middle, B's position names its centre, so the layout must allow for
    // the pivot to place its left edge.
    b.GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
    layout.Arrange();

    ScreenRect ra, rb;
    ASSERT_TRUE(ScreenRectOf(a, canvas->Camera(), ra));
    ASSERT_TRUE(ScreenRectOf(b, canvas->Camera(), rb));
    EXPECT_FLOAT_EQ(ra.x, 5);
    // Left padding 5, A's width 40 and one gap of 10 put B's left edge at 55.
    EXPECT_FLOAT_EQ(rb.x, 55);
    EXPECT_FLOAT_EQ(rb.Center().y, 25);  // centred in the row's height
    EXPECT_FLOAT_EQ(row.GetComponent<UiRect>()->sizeDelta.x, 5 + 40 + 10 + 60 + 7);

    // Later changes to the row are followed: a child that loses its rectangle drops out, a child moved in
    // takes its place, and widths are read afresh.
    engine->Destroy(*a.GetComponent<UiRect>());
    auto& c = MakeBox(*engine, canvas->Object(), "C", 0, 0, 30, 20);
    // C was made on the canvas and joins the row only now, behind B, so the layout has to look up
    // its children again.
    c.GetTransform().SetParent(&row);
    b.GetComponent<UiRect>()->sizeDelta.x = 80;
    layout.Arrange();
    ScreenRect rc;
    ASSERT_TRUE(ScreenRectOf(b, canvas->Camera(), rb));
    ASSERT_TRUE(ScreenRectOf(c, canvas->Camera(), rc));
    EXPECT_FLOAT_EQ(rb.x, 5);
    // B now starts at the padding and is 80 wide, so C begins at 5 + 80 + 10 = 95.
    EXPECT_FLOAT_EQ(rc.x, 95);
    EXPECT_FLOAT_EQ(row.GetComponent<UiRect>()->sizeDelta.x, 5 + 80 + 10 + 30 + 7);
}

}  // namespace
