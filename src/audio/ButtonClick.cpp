/*
 * Ties a trigger component to the button on its own object.
 */
#include "audio/ButtonClick.h"

#include <utility>

#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiButton.h"

namespace audio_triggers {

bool HearButtonClicks(platform::Component& trigger, std::function<void()> onClick) {
    auto* button = trigger.Object().GetComponent<platform::UiButton>();
    if (!button) return false;
    // The button may outlive the trigger, so the handler tests this Ref before calling onClick.
    platform::Ref<platform::Component> self(trigger);
    button->AddClickHandler([self, onClick = std::move(onClick)] {
        if (self && self->IsEnabled()) onClick();
    });
    return true;
}

}  // namespace audio_triggers
