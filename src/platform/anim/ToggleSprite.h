// Shows one of two sprites on the object's UI image, following the bool "on" of its animation controller.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/KeptComponent.h"

namespace platform {

class AnimationController;
class UiImage;

class ToggleSprite : public Component {
  public:
    std::string onSprite;
    std::string offSprite;

  protected:
    void OnFirstFrame() override { Refresh(); }
    void OnFrame() override { Refresh(); }

  private:
    void Refresh();

    KeptComponent<AnimationController> controller_;
    KeptComponent<UiImage> image_;
};

}  // namespace platform
