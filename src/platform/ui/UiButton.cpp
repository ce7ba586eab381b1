#include "platform/ui/UiButton.h"

namespace platform {

void UiButton::Click() {
    if (!interactable || !IsActiveAndEnabled()) return;
    // A handler may add handlers or destroy the button; run the ones present at the click.
    auto handlers = clickHandlers_;
    for (auto& handler : handlers)
        if (handler) handler();
}

}  // namespace platform
