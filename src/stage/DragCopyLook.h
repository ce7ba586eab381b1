// How the dragged copy of a palette cat reads on the stage: a soft light behind it, so even a dark cat shows
// over the dark record. The copy keeps following the pointer while the preview cat stands on a position, so
// the player sees both the half-transparent copy in hand and where it will land.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/KeptComponent.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiRect.h"
#include "stage/UIControl.h"

class DragCopyLook : public platform::Component {
  public:
    platform::Ref<UIControl> control;
    // Under the same parent as the dragged copy and before it, so it is drawn behind it; hidden at rest.
    platform::Ref<platform::SceneObject> halo;
    float haloScale = 1.3f;

  protected:
    void OnFrame() override;

  private:
    // Asked every frame of a drag: found once and kept.
    platform::KeptComponent<platform::UiRect> copyRect_;
    platform::KeptComponent<platform::UiRect> haloRect_;
};
