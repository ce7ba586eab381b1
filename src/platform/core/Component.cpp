/*
 * Keeps a component's enabled flag in step with its OnEnabled and OnDisabled calls, and hands its
 * routines to the engine its object belongs to.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace platform {

Engine& Component::GetEngine() const { return object_->GetEngine(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Not yet on an object (set up before it is attached): attaching it wakes it.
    if (enabled && object_) GetEngine().WakeSteps(*this);
    // Before the creation step only the flag changes; Engine::RunCreation reads it afterwards and
    // calls OnEnabled if it is still set.
    if (!created_ || markedForDestroy_) return;
    if (enabled && object_->IsActiveInHierarchy() && !enabledCalled_) {
        // Set before the call, so OnEnabled may itself disable the component and get its
        // OnDisabled.
        enabledCalled_ = true;
        OnEnabled();
    } else if (!enabled && enabledCalled_) {
        enabledCalled_ = false;
        OnDisabled();
    }
}

bool Component::IsActiveAndEnabled() const { return enabled_ && object_->IsActiveInHierarchy(); }

bool Component::IsMarkedForDestroy() const { return markedForDestroy_ || object_->IsMarkedForDestroy(); }

RoutineHandle Component::StartRoutine(Routine routine) {
    return GetEngine().StartRoutine(*this, std::move(routine));
}

void Component::StopAllRoutines() { GetEngine().StopRoutinesOf(*this); }

}  // namespace platform
