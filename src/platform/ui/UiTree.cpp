/*
 * Computes each node's screen rectangle, clip and angle from its parent's on the way down the
 * tree, then lets the visitor decide whether to go deeper. WalkUi makes one root node per canvas
 * from CanvasesInDrawOrder and hands it to WalkChildren, which recurses. A node is complete before
 * it is visited, and its children are read after the visit, so they reflect what the visitor did.
 */
#include "platform/ui/UiTree.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiClip.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"

namespace platform {
namespace {

// Stands in as the layout of an object without a UiRect; its transform's position and scale still
// apply in ChildFrame.
const RectLayout kFillParent{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

// The clip found here cuts the children, not the parent itself. The parent's own active state
// needs no test, as an inactive object is skipped together with everything below it.
void WalkChildren(const UiNode& parent, const std::function<bool(const UiNode&)>& visit) {
    auto* scroll = parent.object->GetComponent<UiScrollView>();
    auto* clip = parent.object->GetComponent<UiClip>();
    ScreenRect childClip = (scroll && scroll->clipContent && scroll->IsActiveAndEnabled()) ||
                                   (clip && clip->IsActiveAndEnabled())
                               ? parent.clip.Intersect(parent.rect)
                               : parent.clip;
    // Copy: a visitor may create or destroy objects (the list it would change is the engine's, not ours).
    std::vector<SceneObject*> children = parent.object->GetTransform().Children();
    for (auto* child : children) {
        if (!child->IsActiveSelf() || child->IsMarkedForDestroy()) continue;
        const auto& transform = child->GetTransform();
        const auto* rect = child->GetComponent<UiRect>();
        const RectLayout& layout = rect ? static_cast<const RectLayout&>(*rect) : kFillParent;
        UiNode node;
        node.object = child;
        node.canvas = parent.canvas;
        node.camera = parent.camera;
        node.frame = ChildFrame(parent.frame, layout, {transform.localPosition.x, transform.localPosition.y},
                                {transform.localScale.x, transform.localScale.y});
        node.rect = FrameToScreen(node.frame, node.camera);
        node.clip = childClip;
        node.angleDegrees = parent.angleDegrees + transform.localRotation.ToEulerDegrees().z;
        if (visit(node)) WalkChildren(node, visit);
    }
}

}  // namespace

std::vector<Canvas*> CanvasesInDrawOrder(Engine& engine) {
    std::vector<Canvas*> canvases;
    for (auto* canvas : engine.FindAll<Canvas>()) {
        auto* parent = canvas->Object().GetTransform().Parent();
        // The search starts at the parent, so a canvas does not find itself; a nested one is
        // reached through its outer canvas instead of being walked twice.
        if (parent && FindCanvas(*parent)) continue;
        canvases.push_back(canvas);
    }
    // Stable, so canvases of equal sortOrder keep the order FindAll gave them.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    return canvases;
}

void WalkUi(Engine& engine, const std::function<bool(const UiNode&)>& visit) {
    for (auto* canvas : CanvasesInDrawOrder(engine)) {
        UiNode root;
        root.object = &canvas->Object();
        root.canvas = canvas;
        root.camera = canvas->Camera();
        root.frame = CanvasFrame(canvas->ScreenPixels(), root.camera);
        root.rect = FrameToScreen(root.frame, root.camera);
        root.clip = root.rect;
        root.angleDegrees = canvas->Object().GetTransform().localRotation.ToEulerDegrees().z;
        if (visit(root)) WalkChildren(root, visit);
    }
}

}  // namespace platform
