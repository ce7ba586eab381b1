// Tells components when their object's drawn rectangle comes onto the screen and when it leaves it.
#pragma once

#include <cstdint>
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
    // `structureVersion` is the engine's (Engine::StructureVersion).
    void Update(const std::vector<SceneObject*>& visibleNow, std::uint64_t structureVersion);
    bool IsVisible(const SceneObject& object) const;

  private:
    std::vector<Ref<SceneObject>> visible_;
    // The same objects' addresses, and the structure version they were taken at: while it has not moved, no
    // object was made or destroyed, so the same address is the same object.
    std::vector<SceneObject*> addresses_;
    std::uint64_t version_ = 0;
    std::vector<Ref<SceneObject>> previous_;  // scratch of Update, kept for its capacity
};

}  // namespace platform
