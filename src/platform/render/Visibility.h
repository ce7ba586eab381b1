// Tells components when their object's drawn rectangle comes onto the screen and when it leaves it.
#pragma once

#include <vector>

#include "platform/core/Ref.h"

namespace platform {

class SceneObject;

// Runs OnBecameVisible or OnBecameInvisible on the object's components.
void SendVisibilityEvent(SceneObject& object, bool visible);

class VisibilityTracker {
  public:
    // `visibleNow`: the objects drawn on screen this frame. Objects that left the list (hidden, moved off
    // screen or deactivated) get OnBecameInvisible; new ones OnBecameVisible. Destroyed ones get nothing.
    void Update(const std::vector<SceneObject*>& visibleNow);
    bool IsVisible(const SceneObject& object) const;

  private:
    std::vector<Ref<SceneObject>> visible_;
    std::vector<Ref<SceneObject>> previous_;  // scratch of Update, kept for its capacity
};

}  // namespace platform
