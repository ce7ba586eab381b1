// Base of every behaviour on a scene object. Override only the steps a behaviour needs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Ref.h"
#include "platform/core/Routine.h"

namespace platform {

class Engine;
class SceneObject;

// Describes the other side of a contact or overlap.
struct ContactInfo {
    SceneObject* other = nullptr;
};

class Component : public HasLife {
  public:
    Component() = default;
    virtual ~Component() = default;

    SceneObject& Object() const { return *object_; }
    Engine& GetEngine() const;

    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;
    bool IsMarkedForDestroy() const;

    // Runs the routine at once up to its first wait; it belongs to this component from then on.
    RoutineHandle StartRoutine(Routine routine);
    void StopAllRoutines();

  protected:
    virtual void OnCreated() {}
    virtual void OnEnabled() {}
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnDisabled() {}
    virtual void OnDestroyed() {}
    virtual void OnContactBegin(const ContactInfo&) {}
    virtual void OnTriggerBegin(const ContactInfo&) {}
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}

  private:
    friend class Engine;
    friend class SceneObject;

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;        // creation step has run
    bool enabledCalled_ = false;  // OnEnabled ran more recently than OnDisabled
    bool firstFrameDone_ = false;
    bool firstFrameQueued_ = false;
    bool destroyed_ = false;  // OnDestroyed has run
    bool markedForDestroy_ = false;
    std::uint32_t failures_ = 0;  // exceptions its steps and routines have thrown
};

}  // namespace platform
