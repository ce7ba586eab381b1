#include "stage/StageToggles.h"

#include "platform/anim/AnimationController.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/services/Preferences.h"

void StageToggles::OnFirstFrame() {
    auto* preferences = GetEngine().GetServices().Get<platform::Preferences>();
    if (preferences && preferences->GetInt(kSoundKey, 1) == 0 && isSoundOn && isSoundOn() && toggleSound)
        toggleSound();
    if (isSoundOn) soundOnSeen_ = isSoundOn();
    SetSongOn(!preferences || preferences->GetInt(kSongKey, 1) != 0);
}

// The sound toggle changes through its button or a key; whichever it was, the new state is kept.
void StageToggles::OnFrame() {
    if (!isSoundOn) return;
    bool on = isSoundOn();
    if (on == soundOnSeen_) return;
    soundOnSeen_ = on;
    Remember(kSoundKey, on);
}

// The button's MuteMusic has already run: when it flipped looping music of the sound service, the song
// follows the state it left on the button, so the picture, the music and the song always agree.
void StageToggles::ToggleSong() {
    auto* controller = musicButton ? musicButton->GetComponent<platform::AnimationController>() : nullptr;
    bool shown = controller ? controller->GetBool("on", songOn_) : songOn_;
    SetSongOn(shown != songOn_ ? shown : !songOn_);
}

void StageToggles::SetSongOn(bool on) {
    bool changed = on != songOn_;
    songOn_ = on;
    if (auto* audio = GetEngine().GetServices().Get<platform::AudioSystem>())
        audio->SetBusVolume(platform::MixBus::Song, on ? 1.0f : 0.0f);
    ShowSongState();
    if (changed) Remember(kSongKey, on);
}

void StageToggles::ShowSongState() {
    if (!musicButton) return;
    if (auto* controller = musicButton->GetComponent<platform::AnimationController>())
        controller->SetBool("on", songOn_);
}

void StageToggles::Remember(const char* key, bool on) {
    if (auto* preferences = GetEngine().GetServices().Get<platform::Preferences>())
        preferences->SetInt(key, on ? 1 : 0);
}
