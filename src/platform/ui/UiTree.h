// Walks the UI in draw order: canvases by sort order (then creation order), each tree parent before children,
// children in sibling order, so later siblings are drawn on top. Drawing and pointer presses share this walk.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/RectMath.h"

namespace platform {

class Canvas;
class Engine;
class SceneObject;

struct UiNode {
    SceneObject* object = nullptr;
    Canvas* canvas = nullptr;
    CanvasCamera camera;
    UiFrame frame;
    ScreenRect rect;         // screen pixels, ignoring rotation
    ScreenRect clip;         // what of the screen this node may draw on and be pressed in
    float angleDegrees = 0;  // rotation about the depth axis, counter-clockwise on screen
};

// Root canvases (not nested in another canvas) that are active and enabled, in draw order.
std::vector<Canvas*> CanvasesInDrawOrder(Engine& engine);

// Visits every active object of every drawn canvas. The visitor returns false to skip the node's children.
void WalkUi(Engine& engine, const std::function<bool(const UiNode&)>& visit);

}  // namespace platform
