#include "audio/ZorvikAudio.h"

#include "audio/AudioManager.h"
#include "audio/ButtonClick.h"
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

// Creation hooks the button when the object already has one; a button added later is found on the first
// frame.
void ZorvikAudio::HearClicks() {
    if (hearsClicks_) return;
    hearsClicks_ = audio_triggers::HearButtonClicks(*this, [this] { PlayOn(Events::OnClick); });
}

void ZorvikAudio::OnFirstFrame() {
    HearClicks();
    if (!hearsClicks_ && triggerEvent == Events::OnClick)
        platform::Log::Warning("No button on " + Object().name + " to play " + audioName + " on its click");
    PlayOn(Events::OnStart);
}
