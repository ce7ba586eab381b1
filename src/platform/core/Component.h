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
    // The empty frame step notes that it is empty, so the engine stops stepping the component each frame.
    // An override must not call it: the component would no longer be stepped.
    virtual void OnFrame() { framesIdle_ = true; }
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
    bool framesIdle_ = false;    // its OnFrame is the empty one
    bool stepping_ = false;      // in the engine's list of components to step
    bool leavingSteps_ = false;  // to leave that list when the pass over it ends
    bool destroyed_ = false;     // OnDestroyed has run
    bool markedForDestroy_ = false;
    std::uint32_t failures_ = 0;     // exceptions its steps and routines have thrown
    std::uint64_t attachIndex_ = 0;  // the engine's attach order
};

}  // namespace platform
