/*
 * Runs each toast as its own coroutine: the template is cloned under this component's object, the
 * clone's first text element receives the message, and the clone is destroyed after the wait.
 * ShowOnInstance reaches the same path through the shared Instance, when one is set.
 */
#include "shell/PopMessage.h"

#include "platform/core/Engine.h"
#include "platform/core/InstanceClaim.h"
#include "platform/core/Log.h"
#include "platform/ui/UiText.h"

namespace {

constexpr double kShownSeconds = 2;

// The first text element of the object, then of its active descendants in order.
platform::UiText* FirstText(platform::SceneObject& object, bool isRoot) {
    // An inactive child hides its whole subtree from the search, while the root is examined even
    // when it is inactive itself.
    if (!isRoot && !object.IsActiveSelf()) return nullptr;
    if (auto* text = object.GetComponent<platform::UiText>()) return text;
    for (auto* child : object.GetTransform().Children())
        if (auto* text = FirstText(*child, false)) return text;
    return nullptr;
}

}  // namespace

platform::Ref<PopMessage> PopMessage::Instance;

void PopMessage::OnCreated() { platform::ClaimInstance(Instance, *this); }

void PopMessage::Show(std::string message) { StartRoutine(StartMessage(std::move(message))); }

void PopMessage::ShowOnInstance(std::string message) {
    if (PopMessage* popup = Instance.Get()) popup->Show(std::move(message));
}

platform::Routine PopMessage::StartMessage(std::string message) {
    platform::SceneObject* popup = popup_prefab.Instantiate(GetEngine(), &Object());
    if (!popup) {
        platform::Log::Warning("PopMessage: no pop-up template to show \"" + message + "\"");
        co_return;
    }
    platform::Ref<platform::SceneObject> shown(popup);
    if (auto* text = FirstText(*popup, true)) {
        text->text = message;
    } else {
        platform::Log::Warning("PopMessage: the pop-up has no text element for \"" + message + "\"");
    }
    co_await platform::WaitSeconds(kShownSeconds);
    // The pop-up may have been destroyed during the wait, so the Ref is tested before it is used.
    if (shown) GetEngine().Destroy(*shown);
}
