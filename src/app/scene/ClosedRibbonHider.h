// The more-games ribbon's resting place off the screen's left edge, and the component that shrinks the ribbon
// to nothing while it rests there.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/SceneObject.h"

// Far enough that the closed ribbon stays off the screen when the area is shrunk above the banner or the
// window is wider than the layout.
inline constexpr float kRibbonSlideUnits = 1600;

// A window wider than the layout shows what lies beside it, where the closed ribbon waits: at rest there it
// is shrunk to nothing (its objects stay active, so the promotion panel inside keeps working).
class ClosedRibbonHider : public platform::Component {
  protected:
    void OnFrame() override {
        auto& transform = Object().GetTransform();
        float scale = transform.localPosition.x <= -kRibbonSlideUnits + 0.5f ? 0.0f : 1.0f;
        if (transform.localScale.x != scale) transform.localScale = {scale, scale, 1};
    }
};
