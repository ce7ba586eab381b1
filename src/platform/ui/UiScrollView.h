// A horizontal scroll view: shows a window onto a wider content object and clips what lies outside it.
// Position 0 shows the content's left end, 1 its right end; dragging on the view scrolls it.
#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/KeptComponent.h"
#include "platform/core/Ref.h"
#include "platform/ui/PointerTarget.h"
#include "platform/ui/UiRect.h"

namespace platform {

class SceneObject;

class UiScrollView : public Component, public PointerTarget {
  public:
    // A child of the view whose UiRect is anchored at the view's left edge (anchors and pivot x = 0).
    Ref<SceneObject> content;
    bool clipContent = true;

    float HorizontalPosition() const { return horizontalPosition_; }
    // Clamps into [0, 1] and moves the content at once.
    void SetHorizontalPosition(float position);
    // How far, in the view's units, the content reaches beyond the view (0 when it fits).
    float ScrollRange() const;
    // Moves the content to the current position; runs every frame so that content growth is followed.
    void Apply();

    // The mouse wheel over the view: `notches` of the wheel, positive towards the content's right end. By
    // default it moves the position by a fixed share of the range; a handler takes it over.
    std::function<void(float notches)> onWheel;
    void Wheel(float notches);
    // A press on the view (or one handed on to it) is held.
    bool IsDragging() const { return dragging_; }

    void OnPointerDown(const PointerEventData& event) override;
    void OnPointerDrag(const PointerEventData& event) override;
    void OnPointerUp(const PointerEventData& event) override;

  protected:
    void OnCreated() override { Apply(); }
    void OnFrame() override { Apply(); }

  private:
    float ViewWidthUnits() const;
    float ContentWidthUnits() const;
    float PixelsPerViewUnit() const;
    UiRect* ContentRect() const;

    // The range is asked for every frame: the lookups behind it are kept until the scene changes shape.
    mutable CanvasPath viewPath_;
    mutable KeptComponent<UiRect> contentRect_;

    float horizontalPosition_ = 0;
    float dragStartPosition_ = 0;
    bool dragging_ = false;
};

}  // namespace platform
