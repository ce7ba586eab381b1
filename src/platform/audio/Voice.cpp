/*
 * Keeps a sound's settings on a scene object and passes them to a mixer voice that is taken only
 * when playback is requested. The Play methods connect to the audio service, acquire a slot, apply
 * the settings and then start. Apply compares a snapshot with what was last handed over, so
 * changed fields reach the mixer only when it runs. Giving up the slot clears that snapshot.
 */
#include "platform/audio/Voice.h"

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"

namespace platform {

// A missing service is logged once per voice, but system_ stays null, so each later call looks it
// up again.
bool Voice::Connect() {
    if (system_) return true;
    system_ = GetEngine().GetServices().Get<AudioSystem>();
    if (!system_) {
        if (!missingServiceLogged_)
            Log::Error("Voice on '" + Object().name + "': no audio service is installed");
        missingServiceLogged_ = true;
        return false;
    }
    system_->Register(*this);
    return true;
}

// Reuses the slot it holds; false means there is no service or the mixer gave no voice, and the
// Play methods then return without starting.
bool Voice::AcquireSlot() {
    if (!Connect()) return false;
    if (voiceId_ != kNoVoice) return true;
    voiceId_ = system_->GetMixer().CreateVoice();
    return voiceId_ != kNoVoice;
}

// A voice the mixer still reports as busy keeps its slot. After a release, the next Play acquires
// a new one.
void Voice::ReleaseSlotIfIdle() {
    if (!system_ || voiceId_ == kNoVoice || !system_->GetMixer().IsIdle(voiceId_)) return;
    system_->GetMixer().ReleaseVoice(voiceId_);
    voiceId_ = kNoVoice;
    handed_ = {};
}

Voice::~Voice() { Disconnect(); }

void Voice::Disconnect() {
    if (!system_) return;
    // The slot is returned while system_ is still valid. Detach then clears it, so the destructor
    // does nothing after OnDestroyed.
    if (voiceId_ != kNoVoice) system_->GetMixer().ReleaseVoice(voiceId_);
    system_->Unregister(*this);
    Detach();
}

// Forgets the service and slot without calling either, so a slot still in use must be released
// beforehand.
void Voice::Detach() {
    system_ = nullptr;
    voiceId_ = kNoVoice;
    handed_ = {};
}

// Includes the slot's id, so a new slot differs from the old snapshot. The clip is compared by
// address, not by content.
Voice::Handed Voice::Settings() const {
    return {voiceId_, clip.get(), volume, loop, mute, audible_, bus, restartEveryFrames};
}

void Voice::Apply() {
    if (!system_ || voiceId_ == kNoVoice) return;
    const Handed settings = Settings();
    // Unchanged settings cost one comparison and no mixer calls.
    if (settings == handed_) return;
    Mixer& mixer = system_->GetMixer();
    mixer.SetBus(voiceId_, bus);
    mixer.SetRestartEvery(voiceId_, restartEveryFrames);
    mixer.SetClip(voiceId_, clip);
    mixer.SetVolume(voiceId_, volume);
    mixer.SetLoop(voiceId_, loop);
    mixer.SetMute(voiceId_, mute);
    mixer.SetEnabled(voiceId_, audible_);
    handed_ = settings;
}

// Connecting registers the voice even when it does not play yet; the slot waits for Play.
void Voice::OnCreated() {
    Connect();
    if (playOnCreation) Play();
}

void Voice::OnEnabled() {
    audible_ = true;
    Apply();
}

// Disabling keeps the slot and does not stop playback; it only passes the flag on. Without a slot,
// the flag waits for the next Apply.
void Voice::OnDisabled() {
    audible_ = false;
    Apply();
}

void Voice::OnDestroyed() { Disconnect(); }

void Voice::Play() {
    if (!AcquireSlot()) return;
    // The clip and the other settings must reach the mixer before it is told to start.
    Apply();
    if (!system_->GetMixer().Play(voiceId_))
        Log::Warning("Voice on '" + Object().name + "' has no clip to play");
}

void Voice::PlayScheduled(double clockSeconds) {
    if (!AcquireSlot()) return;
    Apply();
    // The mixer names a refused start time itself.
    if (!system_->GetMixer().PlayAt(voiceId_, clockSeconds) && !clip)
        Log::Warning("Voice on '" + Object().name + "' has no clip to play");
}

void Voice::PlayScheduledAtFrame(std::int64_t startFrame) {
    if (!AcquireSlot()) return;
    Apply();
    if (!system_->GetMixer().PlayAtFrame(voiceId_, startFrame))
        Log::Warning("Voice on '" + Object().name + "' has no clip to play");
}

void Voice::Stop() {
    if (!system_ || voiceId_ == kNoVoice) return;
    Apply();
    system_->GetMixer().Stop(voiceId_);
}

// Sends no settings, so field changes made before a pause wait for UnPause or another call that
// applies them.
void Voice::Pause() {
    if (!system_ || voiceId_ == kNoVoice) return;
    system_->GetMixer().Pause(voiceId_);
}

void Voice::UnPause() {
    if (!system_ || voiceId_ == kNoVoice) return;
    Apply();
    system_->GetMixer().UnPause(voiceId_);
}

// Without a service or a slot the answer is false, and asking never acquires one.
bool Voice::IsPlaying() const {
    return system_ && voiceId_ != kNoVoice && system_->GetMixer().IsPlaying(voiceId_);
}

bool Voice::IsPaused() const {
    return system_ && voiceId_ != kNoVoice && system_->GetMixer().IsPaused(voiceId_);
}

}  // namespace platform
