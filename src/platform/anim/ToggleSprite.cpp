#include "platform/anim/ToggleSprite.h"

#include "platform/anim/AnimationController.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiImage.h"

namespace platform {

void ToggleSprite::Refresh() {
    auto* controller = Object().GetComponent<AnimationController>();
    auto* image = Object().GetComponent<UiImage>();
    if (!controller || !image) return;
    image->sprite = controller->GetBool("on") ? onSprite : offSprite;
}

}  // namespace platform
