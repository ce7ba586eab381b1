#include "platform/audio/Voice.h"

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"

namespace platform {

bool Voice::Connect() {
    if (system_) return true;
    system_ = GetEngine().GetServices().Get<AudioSystem>();
    if (!system_) {
        if (!missingServiceLogged_)
            Log::Error("Voice on '" + Object().name + "': no audio service is installed");
        missingServiceLogged_ = true;
        return false;
    }
    voiceId_ = system_->GetMixer().CreateVoice();
    if (voiceId_ == kNoVoice) {
        system_ = nullptr;
        return false;
    }
    system_->Register(*this);
    return true;
}

Voice::~Voice() { Disconnect(); }

void Voice::Disconnect() {
    if (!system_) return;
    system_->GetMixer().ReleaseVoice(voiceId_);
    system_->Unregister(*this);
    Detach();
}

void Voice::Detach() {
    system_ = nullptr;
    voiceId_ = kNoVoice;
}

void Voice::Apply() {
    if (!system_) return;
    Mixer& mixer = system_->GetMixer();
    mixer.SetBus(voiceId_, bus);
    mixer.SetClip(voiceId_, clip);
    mixer.SetVolume(voiceId_, volume);
    mixer.SetLoop(voiceId_, loop);
    mixer.SetMute(voiceId_, mute);
    mixer.SetEnabled(voiceId_, audible_);
}

void Voice::OnCreated() {
    Connect();
    if (playOnCreation) Play();
}

void Voice::OnEnabled() {
    audible_ = true;
    Apply();
}

void Voice::OnDisabled() {
    audible_ = false;
    Apply();
}

void Voice::OnDestroyed() { Disconnect(); }

void Voice::Play() {
    if (!Connect()) return;
    Apply();
    if (!system_->GetMixer().Play(voiceId_))
        Log::Warning("Voice on '" + Object().name + "' has no clip to play");
}

void Voice::PlayScheduled(double clockSeconds) {
    if (!Connect()) return;
    Apply();
    // The mixer names a refused start time itself.
    if (!system_->GetMixer().PlayAt(voiceId_, clockSeconds) && !clip)
        Log::Warning("Voice on '" + Object().name + "' has no clip to play");
}

void Voice::Stop() {
    if (!system_) return;
    Apply();
    system_->GetMixer().Stop(voiceId_);
}

void Voice::Pause() {
    if (!system_) return;
    system_->GetMixer().Pause(voiceId_);
}

void Voice::UnPause() {
    if (!system_) return;
    Apply();
    system_->GetMixer().UnPause(voiceId_);
}

bool Voice::IsPlaying() const { return system_ && system_->GetMixer().IsPlaying(voiceId_); }

bool Voice::IsPaused() const { return system_ && system_->GetMixer().IsPaused(voiceId_); }

}  // namespace platform
