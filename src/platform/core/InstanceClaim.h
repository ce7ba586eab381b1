// The claim of a component of which a scene keeps one instance in a static slot: the first to be created
// takes the slot, and a later copy destroys its own object, so the first one stays the only instance. The
// copy's creation step runs on to its end; its object goes at the end of the frame.
//
//   platform::Ref<PopMessage> PopMessage::Instance;
//   void PopMessage::OnCreated() { platform::ClaimInstance(Instance, *this); }
#pragma once

#include "platform/core/Engine.h"
#include "platform/core/Ref.h"

namespace platform {

// Whether `self` holds `slot` after the claim.
template <class T>
bool ClaimInstance(Ref<T>& slot, T& self) {
    if (!slot) {
        slot = &self;
        return true;
    }
    if (slot.Get() == &self) return true;
    self.GetEngine().Destroy(self.Object());
    return false;
}

}  // namespace platform
