/*
 * Adds sound effects to input handlers that already exist, by wrapping them: each wrapper keeps
 * the earlier handler, calls it, and plays an effect when the control's state shows that the
 * action counted. Buttons get additional click handlers instead. The wrappers hold references to
 * the control and the sound manager and check them on every event. Wiring the same stage twice
 * would nest the wrappers and play the effects twice.
 */
#include "stage/StageSounds.h"

#include <string>
#include <utility>

#include "audio/AudioManager.h"
#include "platform/core/Log.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "stage/UIControl.h"

using platform::Ref;
using platform::SceneObject;

namespace {

void PlayEffect(const Ref<AudioManager>& sound, const char* name) {
    if (sound) sound->Play(name, 0.0f);
}

void WirePalette(UIControl& control, const Ref<AudioManager>& sound) {
    Ref<UIControl> controlRef(control);
    for (auto& imageRef : control.draggableImages) {
        if (!imageRef) continue;
        auto* handler = imageRef->Object().GetComponent<platform::PointerHandler>();
        if (!handler) continue;
        // The earlier handler is moved into the wrapper, which becomes the only one to call it;
        // handlers assigned to onDown later would replace both.
        auto pressed = std::move(handler->onDown);
        handler->onDown = [pressed, controlRef, sound](const platform::PointerEventData& event) {
            bool wasDragging = controlRef && controlRef->IsDragging();
            if (pressed) pressed(event);
            // Only a press that turned dragging on pops. StartDrag refuses an image whose cat is
            // already on the stage, so pressing a dimmed image stays silent.
            if (controlRef && !wasDragging && controlRef->IsDragging()) PlayEffect(sound, "pop");
        };
        auto released = std::move(handler->onUp);
        handler->onUp = [released, controlRef, sound](const platform::PointerEventData& event) {
            // EndDrag places the cat when the drag ends over a position.
            bool dropping = controlRef && controlRef->IsDragging() && controlRef->HoveredPosition();
            // The drop has to be judged before this call, since EndDrag clears the dragging state.
            if (released) released(event);
            if (dropping) PlayEffect(sound, "drop");
        };
    }
}

void WirePositions(UIControl& control, const Ref<AudioManager>& sound) {
    Ref<UIControl> controlRef(control);
    // Hit area j belongs to position j, so the loop stops at the shorter of the two lists.
    for (size_t j = 0; j < control.validImages.size() && j < control.CatsPositions.size(); ++j) {
        if (!control.validImages[j]) continue;
        auto* handler = control.validImages[j]->Object().GetComponent<platform::PointerHandler>();
        if (!handler) continue;
        Ref<SceneObject> position = control.CatsPositions[j];
        auto clicked = std::move(handler->onClick);
        handler->onClick = [clicked, controlRef, position, sound](const platform::PointerEventData& event) {
            // Looked up before the earlier handler runs, because OnPositionClicked erases the
            // entry; afterwards a cat sent home would look like a position that was idle all
            // along.
            bool sendsCatHome = controlRef && position && controlRef->PlacedCats().Find(*position);
            if (clicked) clicked(event);
            if (sendsCatHome) PlayEffect(sound, "whoosh");
        };
    }
}

void AddButtonEffect(SceneObject& area, const char* buttonName, const Ref<AudioManager>& sound,
                     const char* effect) {
    SceneObject* object = area.FindChild(buttonName);
    auto* button = object ? object->GetComponent<platform::UiButton>() : nullptr;
    if (!button) {
        platform::Log::Warning(std::string("No button ") + buttonName + " to give the " + effect + " effect");
        return;
    }
    // The handler keeps the bare `effect` pointer, so callers must pass text that outlives the
    // button, such as a string literal.
    button->AddClickHandler([sound, effect] { PlayEffect(sound, effect); });
}

}  // namespace

void WireStageSounds(AudioManager& sound, SceneObject& area, UIControl& control,
                     platform::UiButton& soundToggle, platform::UiButton& musicToggle) {
    Ref<AudioManager> soundRef(sound);
    // Muting first keeps the toggle's own click out of a muted mix.
    soundToggle.AddClickHandler([soundRef] {
        if (soundRef) soundRef->Mute();
    });
    soundToggle.AddClickHandler([soundRef] { PlayEffect(soundRef, "click"); });
    musicToggle.AddClickHandler([soundRef] {
        if (soundRef) soundRef->MuteMusic();
    });
    musicToggle.AddClickHandler([soundRef] { PlayEffect(soundRef, "click"); });

    WirePalette(control, soundRef);
    WirePositions(control, soundRef);
    AddButtonEffect(area, "ResetButton", soundRef, "whoosh");
    AddButtonEffect(area, "Palette Left", soundRef, "click");
    AddButtonEffect(area, "Palette Right", soundRef, "click");
}
