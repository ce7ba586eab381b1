// Rectangle data of a UI object, and the conversions between screen points and rectangles.
//
// A UI object's rectangle follows from its RectLayout inside its parent's rectangle, up to the nearest
// canvas. The transform's local position moves the rectangle further (drags and tweens move UI objects that
// way), and its local scale scales it about its pivot. An object without a UiRect fills its parent's
// rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/RectMath.h"

namespace platform {

class Canvas;
class SceneObject;

class UiRect : public Component, public RectLayout {
  public:
    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Fills the parent, inset by `inset` units on every side.
    void Stretch(float inset = 0) {
        SetAnchors({0, 0}, {1, 1});
        sizeDelta = {-2 * inset, -2 * inset};
        anchoredPosition = {0, 0};
    }
};

// The nearest canvas at or above the object, or nullptr.
Canvas* FindCanvas(const SceneObject& object);

// Resolves the object's rectangle through its parents up to its canvas. False when no canvas is above it.
bool ResolveFrame(const SceneObject& object, const CanvasCamera& camera, UiFrame& frame);
bool ScreenRectOf(const SceneObject& object, const CanvasCamera& camera, ScreenRect& rect);
// The centre of the object's rectangle on screen, through the camera of its nearest canvas. False when no
// canvas is above it.
bool ScreenCenterOf(const SceneObject& object, Vec2& screenPoint);

// The chain from one object up to its nearest canvas, with the UiRect of each link, kept across frames: code
// that resolves the same object's rectangle every frame finds the chain again only when the scene has changed
// shape since (the engine's structure version moved) or when it asks about another object. The rectangle
// itself is always computed from the live layout values and transforms, so it matches ResolveFrame exactly.
class CanvasPath {
  public:
    // As FindCanvas(object).
    Canvas* CanvasOf(const SceneObject& object);
    // As ResolveFrame(object, camera, frame).
    bool ResolveFrame(const SceneObject& object, const CanvasCamera& camera, UiFrame& frame);

  private:
    struct Link {
        const SceneObject* object = nullptr;
        const UiRect* rect = nullptr;
    };
    void Find(const SceneObject& object);

    const SceneObject* object_ = nullptr;
    std::shared_ptr<LifeFlag> life_;
    std::uint64_t version_ = 0;
    Canvas* canvas_ = nullptr;
    std::vector<Link> links_;  // the object first, up to the child just under the canvas's object
};

// The screen point in the object's rectangle, in its own units measured from its pivot, with the canvas's
// camera.
bool ScreenPointToLocalPoint(const SceneObject& object, Vec2 screenPoint, const CanvasCamera& camera,
                             Vec2& localPoint);
bool ScreenPointToLocalPoint(const UiRect& rect, Vec2 screenPoint, const CanvasCamera& camera,
                             Vec2& localPoint);
// Whether the screen point lies in the object's rectangle, with the canvas's camera.
bool ScreenPointInRect(const SceneObject& object, Vec2 screenPoint, const CanvasCamera& camera);
bool ScreenPointInRect(const UiRect& rect, Vec2 screenPoint, const CanvasCamera& camera);

}  // namespace platform
