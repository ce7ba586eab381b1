/*
 * Finds stage controls by going from the engine to a scene object and on to its place on screen,
 * and returns false when a step finds nothing. Palette images can be scrolled out of view, so that
 * lookup moves the scroll view first and reads the centre afterwards. The scroll position is found
 * by measuring the item on screen, not from layout data.
 */
#include "app/StageQueries.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScreenSize.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"
#include "stage/UIControl.h"

using platform::SceneObject;
using platform::Vec2;

namespace {

// Starts at the parent, so a scroll view on the object itself does not count, and returns the
// nearest one above.
platform::UiScrollView* EnclosingScrollView(SceneObject& object) {
    for (SceneObject* at = object.GetTransform().Parent(); at; at = at->GetTransform().Parent())
        if (auto* scroll = at->GetComponent<platform::UiScrollView>()) return scroll;
    return nullptr;
}

// Scrolls so the object lies wholly inside the scroll view's window, centring it when it does not.
void BringIntoView(SceneObject& object) {
    auto* scroll = EnclosingScrollView(object);
    auto* canvas = platform::FindCanvas(object);
    if (!scroll || !canvas) return;
    platform::ScreenRect view, item;
    auto camera = canvas->Camera();
    if (!platform::ScreenRectOf(scroll->Object(), camera, view) ||
        !platform::ScreenRectOf(object, camera, item))
        return;
    // Only the left and right edges are compared, and an item already in view leaves the scroll
    // position alone.
    if (item.x >= view.x && item.Right() <= view.Right()) return;
    if (scroll->ScrollRange() <= 0) return;
    // Solve for the position that puts the item's centre on the view's centre.
    float before = scroll->HorizontalPosition();
    // Measures the item at both ends of the scroll range, taking its movement between them as
    // linear. This needs ScreenRectOf to reflect a new position at once.
    scroll->SetHorizontalPosition(0);
    platform::ScreenRect atStart;
    platform::ScreenRectOf(object, camera, atStart);
    scroll->SetHorizontalPosition(1);
    platform::ScreenRect atEnd;
    platform::ScreenRectOf(object, camera, atEnd);
    float travel = atStart.Center().x - atEnd.Center().x;
    // Without leftward movement there is nothing to divide by, so the position from before the two
    // measurements is put back.
    if (travel <= 0) {
        scroll->SetHorizontalPosition(before);
        return;
    }
    // With the item's centre at 900 at the start and -100 at the end, travel is 1000; a view
    // centre of 400 gives (900 - 400) / 1000 = 0.5. Near either end of the palette the result can
    // fall outside 0 to 1 and is passed on as it is.
    scroll->SetHorizontalPosition((atStart.Center().x - view.Center().x) / travel);
}

UIControl* FindControl(platform::Engine& engine) { return engine.FindFirst<UIControl>(); }

}  // namespace

bool ScrollPaletteToImage(platform::Engine& engine, int paletteIndex, Vec2& screenPoint) {
    auto* control = FindControl(engine);
    // Negative indexes are refused before the cast, which would turn them into huge values.
    if (!control || paletteIndex < 0 || static_cast<size_t>(paletteIndex) >= control->draggableImages.size())
        return false;
    auto* image = control->draggableImages[static_cast<size_t>(paletteIndex)].Get();
    if (!image) return false;
    BringIntoView(image->Object());
    return platform::ScreenCenterOf(image->Object(), screenPoint);
}

bool PositionCenter(platform::Engine& engine, int positionIndex, Vec2& screenPoint) {
    auto* control = FindControl(engine);
    if (!control || positionIndex < 0) return false;
    auto index = static_cast<size_t>(positionIndex);
    // The hit area comes first; the position object stands in only when the hit area's entry is
    // absent or empty. A hit area whose centre cannot be found returns false without trying the
    // position.
    if (index < control->validImages.size())
        if (auto* hitArea = control->validImages[index].Get())
            return platform::ScreenCenterOf(hitArea->Object(), screenPoint);
    if (index < control->CatsPositions.size())
        if (auto* position = control->CatsPositions[index].Get())
            return platform::ScreenCenterOf(*position, screenPoint);
    return false;
}

bool ResetControlCenter(platform::Engine& engine, Vec2& screenPoint) {
    return NamedObjectCenter(engine, "ResetButton", screenPoint);
}

bool NamedObjectCenter(platform::Engine& engine, const std::string& name, Vec2& screenPoint) {
    SceneObject* object = engine.FindByName(name);
    return object && platform::ScreenCenterOf(*object, screenPoint);
}

bool SaveScreenshot(platform::Engine& engine, const std::string& pngPath) {
    if (auto* renderer = engine.GetServices().Get<platform::Renderer>())
        return renderer->SaveScreenshot(engine, pngPath);
    // Without a ScreenSize service the default-constructed size is used.
    platform::ScreenSize size;
    if (auto* screen = engine.GetServices().Get<platform::ScreenSize>()) size = *screen;
    auto offscreen = platform::Renderer::OpenOffscreen(size.widthPixels, size.heightPixels);
    if (!offscreen) return false;
    return offscreen->SaveScreenshot(engine, pngPath);
}
