#include "audio/AudioEvent.h"

#include "audio/AudioManager.h"
#include "audio/ButtonClick.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"

void AudioEvent::PlayNow() {
    AudioManager* manager = AudioManager::instance.Get();
    if (!manager) {
        platform::Log::Warning("No audio manager in the scene to play " + Audio);
        return;
    }
    manager->Play(Audio, 0);
}

void AudioEvent::PlayOn(Events event) {
    if (Event == event) PlayNow();
}

bool AudioEvent::OtherPassesTag(const platform::ContactInfo& contact) const {
    return contact.other && contact.other->CompareTag(OtherColliderTag);
}

void AudioEvent::OnContactBegin(const platform::ContactInfo& contact) {
    if (Event == Events::OnCollisionEnter && OtherPassesTag(contact)) PlayNow();
}

void AudioEvent::OnTriggerBegin(const platform::ContactInfo& contact) {
    if (Event == Events::OnTriggerEnter && OtherPassesTag(contact)) PlayNow();
}

// Creation hooks the button when the object already has one; a button added later is found on the first
// frame.
void AudioEvent::HearClicks() {
    if (hearsClicks_) return;
    hearsClicks_ = audio_triggers::HearButtonClicks(*this, [this] { PlayOn(Events::OnClick); });
}

void AudioEvent::OnFirstFrame() {
    HearClicks();
    if (!hearsClicks_ && Event == Events::OnClick)
        platform::Log::Warning("No button on " + Object().name + " to play " + Audio + " on its click");
    PlayOn(Events::OnStart);
}
