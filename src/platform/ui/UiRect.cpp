/*
 * Resolves a UI object's rectangle by starting from its canvas's frame and applying one ChildFrame
 * step per object down to it. The free ResolveFrame recurses through the parents on each call,
 * while CanvasPath walks up once, stores the chain and replays it. The screen helpers build on the
 * free version and pass its failure on, so their outputs are written only on success.
 */
#include "platform/ui/UiRect.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace platform {
namespace {

// Anchors at the parent's corners with no extra size give the parent's own size; the centred pivot
// makes the object's local scale act about its middle.
const RectLayout kFillParent{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

}  // namespace

Canvas* FindCanvas(const SceneObject& object) {
    for (const SceneObject* at = &object; at; at = at->GetTransform().Parent())
        if (auto* canvas = at->GetComponent<Canvas>()) return canvas;
    return nullptr;
}

bool ResolveFrame(const SceneObject& object, const CanvasCamera& camera, UiFrame& frame) {
    // A canvas ends the walk even if its object has parents, and its own layout and transform are
    // ignored.
    if (auto* canvas = object.GetComponent<Canvas>()) {
        frame = CanvasFrame(canvas->ScreenPixels(), camera);
        return true;
    }
    const SceneObject* parent = object.GetTransform().Parent();
    if (!parent) return false;
    UiFrame parentFrame;
    // The parent must be resolved first, because ChildFrame needs its size, pivot point and
    // accumulated scale.
    if (!ResolveFrame(*parent, camera, parentFrame)) return false;
    const auto& transform = object.GetTransform();
    const auto* rect = object.GetComponent<UiRect>();
    const RectLayout& layout = rect ? static_cast<const RectLayout&>(*rect) : kFillParent;
    frame = ChildFrame(parentFrame, layout, {transform.localPosition.x, transform.localPosition.y},
                       {transform.localScale.x, transform.localScale.y});
    return true;
}

void CanvasPath::Find(const SceneObject& object) {
    std::uint64_t version = object.GetEngine().StructureVersion();
    // The address alone does not identify the object, since a new one may reuse it after the old
    // one is destroyed; the life flag tells them apart. A search that found no canvas is also kept
    // until the version moves.
    if (&object == object_ && life_ && life_->alive && version == version_) return;
    object_ = &object;
    life_ = object.Life();
    version_ = version;
    canvas_ = nullptr;
    links_.clear();
    for (const SceneObject* at = &object; at; at = at->GetTransform().Parent()) {
        // Returning here keeps the links gathered so far. The canvas's own object gets no link,
        // because CanvasFrame supplies its frame.
        if ((canvas_ = at->GetComponent<Canvas>())) return;
        links_.push_back({at, at->GetComponent<UiRect>()});
    }
    // No canvas was found, so the chain leads nowhere and its pointers are dropped; canvas_ is
    // already null.
    links_.clear();
}

Canvas* CanvasPath::CanvasOf(const SceneObject& object) {
    Find(object);
    return canvas_;
}

bool CanvasPath::ResolveFrame(const SceneObject& object, const CanvasCamera& camera, UiFrame& frame) {
    Find(object);
    if (!canvas_) return false;
    // The same steps as the recursive walk: the canvas's frame, then each link's from the top down.
    frame = CanvasFrame(canvas_->ScreenPixels(), camera);
    // Links are stored from the object upwards, so they are replayed in reverse: each step takes
    // the frame just computed as its parent.
    for (auto link = links_.rbegin(); link != links_.rend(); ++link) {
        const auto& transform = link->object->GetTransform();
        const RectLayout& layout = link->rect ? static_cast<const RectLayout&>(*link->rect) : kFillParent;
        frame = ChildFrame(frame, layout, {transform.localPosition.x, transform.localPosition.y},
                           {transform.localScale.x, transform.localScale.y});
    }
    return true;
}

bool ScreenRectOf(const SceneObject& object, const CanvasCamera& camera, ScreenRect& rect) {
    UiFrame frame;
    if (!ResolveFrame(object, camera, frame)) return false;
    rect = FrameToScreen(frame, camera);
    return true;
}

bool ScreenPointToLocalPoint(const SceneObject& object, Vec2 screenPoint, const CanvasCamera& camera,
                             Vec2& localPoint) {
    UiFrame frame;
    if (!ResolveFrame(object, camera, frame)) return false;
    // False here can also mean a zero or non-finite scale, not just a missing canvas.
    return ScreenToFrameLocal(frame, camera, screenPoint, localPoint);
}

bool ScreenPointToLocalPoint(const UiRect& rect, Vec2 screenPoint, const CanvasCamera& camera,
                             Vec2& localPoint) {
    return ScreenPointToLocalPoint(rect.Object(), screenPoint, camera, localPoint);
}

bool ScreenPointInRect(const SceneObject& object, Vec2 screenPoint, const CanvasCamera& camera) {
    ScreenRect screenRect;
    if (!ScreenRectOf(object, camera, screenRect)) return false;
    return screenRect.Contains(screenPoint);
}

bool ScreenPointInRect(const UiRect& rect, Vec2 screenPoint, const CanvasCamera& camera) {
    return ScreenPointInRect(rect.Object(), screenPoint, camera);
}

bool ScreenCenterOf(const SceneObject& object, Vec2& screenPoint) {
    Canvas* canvas = FindCanvas(object);
    ScreenRect rect;
    // The canvas is checked first because its camera is read for the second test.
    if (!canvas || !ScreenRectOf(object, canvas->Camera(), rect)) return false;
    screenPoint = rect.Center();
    return true;
}

}  // namespace platform
