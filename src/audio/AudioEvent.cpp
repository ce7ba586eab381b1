#include "audio/AudioEvent.h"

#include "audio/AudioManager.h"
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
