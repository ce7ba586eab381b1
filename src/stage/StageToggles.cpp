#include "stage/StageToggles.h"

#include "platform/anim/AnimationController.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"

// The button's MuteMusic has already run: when it flipped looping music of the sound service, the song
// follows the state it left on the button, so the picture, the music and the song always agree.
void StageToggles::ToggleSong() {
    auto* controller = musicButton ? musicButton->GetComponent<platform::AnimationController>() : nullptr;
    bool shown = controller ? controller->GetBool("on", songOn_) : songOn_;
    SetSongOn(shown != songOn_ ? shown : !songOn_);
}

void StageToggles::SetSongOn(bool on) {
    songOn_ = on;
    if (auto* audio = GetEngine().GetServices().Get<platform::AudioSystem>())
        audio->SetBusVolume(platform::MixBus::Song, on ? 1.0f : 0.0f);
    ShowSongState();
}

void StageToggles::ShowSongState() {
    if (!musicButton) return;
    if (auto* controller = musicButton->GetComponent<platform::AnimationController>())
        controller->SetBool("on", songOn_);
}
