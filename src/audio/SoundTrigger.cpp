/*
 * Routes engine callbacks, contacts and button clicks to one sound: whatever matches ChosenEvent
 * goes through PlayNow to the subclass's PlayThrough.
 */
#include "audio/SoundTrigger.h"

#include "audio/AudioManager.h"
#include "audio/ButtonClick.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"

void SoundTrigger::PlayNow() {
    AudioManager* manager = AudioManager::instance.Get();
    if (!manager) {
        platform::Log::Warning("No audio manager in the scene to play " + SoundName());
        return;
    }
    PlayThrough(*manager);
}

// ChosenEvent is read when the event happens, so a choice changed later still counts.
void SoundTrigger::PlayOn(Events event) {
    if (ChosenEvent() == event) PlayNow();
}

bool SoundTrigger::OtherPassesTag(const platform::ContactInfo& contact) const {
    return contact.other && contact.other->CompareTag(ContactTag());
}

void SoundTrigger::OnContactBegin(const platform::ContactInfo& contact) {
    if (ChosenEvent() == Events::OnCollisionEnter && OtherPassesTag(contact)) PlayNow();
}

void SoundTrigger::OnTriggerBegin(const platform::ContactInfo& contact) {
    if (ChosenEvent() == Events::OnTriggerEnter && OtherPassesTag(contact)) PlayNow();
}

// Creation hooks the button when the object already has one; a button added later is found on the first
// frame.
void SoundTrigger::HearClicks() {
    // Runs at creation and again on the first frame; without this flag the button would get two
    // handlers and play the sound twice per click.
    if (hearsClicks_) return;
    hearsClicks_ = audio_triggers::HearButtonClicks(*this, [this] { PlayOn(Events::OnClick); });
}

void SoundTrigger::OnFirstFrame() {
    HearClicks();
    // Warns only for OnClick, since the other events need no button.
    if (!hearsClicks_ && ChosenEvent() == Events::OnClick)
        platform::Log::Warning("No button on " + Object().name + " to play " + SoundName() + " on its click");
    PlayOn(Events::OnStart);
}
