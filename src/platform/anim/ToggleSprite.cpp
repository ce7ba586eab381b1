/*
 * Picks the sprite again on the first frame and each later one, writing it only when it differs;
 * nothing happens until both components are found.
 */
#include "platform/anim/ToggleSprite.h"

#include "platform/anim/AnimationController.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiImage.h"

namespace platform {

void ToggleSprite::Refresh() {
    auto* controller = controller_.Of(Object());
    auto* image = image_.Of(Object());
    if (!controller || !image) return;
    const std::string& sprite = controller->GetBool("on") ? onSprite : offSprite;
    if (image->sprite != sprite) image->sprite = sprite;
}

}  // namespace platform
