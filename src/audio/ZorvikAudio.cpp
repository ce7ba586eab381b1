#include "audio/ZorvikAudio.h"

#include "audio/AudioManager.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"

void ZorvikAudio::PlaySound() {
    AudioManager* manager = AudioManager::instance.Get();
    if (!manager) {
        platform::Log::Warning("No audio manager in the scene to play " + audioName);
        return;
    }
    manager->Play(audioName, volume, delay);
}

void ZorvikAudio::PlayOn(Events event) {
    if (triggerEvent == event) PlaySound();
}

bool ZorvikAudio::OtherPassesTag(const platform::ContactInfo& contact) const {
    return contact.other && contact.other->CompareTag(otherColliderTag);
}

void ZorvikAudio::OnContactBegin(const platform::ContactInfo& contact) {
    if (triggerEvent == Events::OnCollisionEnter && OtherPassesTag(contact)) PlaySound();
}

void ZorvikAudio::OnTriggerBegin(const platform::ContactInfo& contact) {
    if (triggerEvent == Events::OnTriggerEnter && OtherPassesTag(contact)) PlaySound();
}
