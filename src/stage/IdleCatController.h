// Sits on the idle cats: gives their animation controller a random phase so neighbours do not move in step.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace platform {
class AnimationController;
}

class IdleCatController : public platform::Component {
  public:
    // The controller on the same object, looked up on the first frame; absent if there is none.
    const platform::Ref<platform::AnimationController>& Animator() const { return animator; }

  protected:
    void OnFirstFrame() override;

  private:
    platform::Ref<platform::AnimationController> animator;
};
