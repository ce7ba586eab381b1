// Sits on the idle cats: gives their animation controller a random phase so neighbours do not move in step.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace platform {
class AnimationController;
}

class IdleCatController : public platform::Component {
  public:
    platform::Ref<platform::AnimationController> animator;

  protected:
    void OnFirstFrame() override;
};
