/*
 * Keeps the main thread's record of each voice and turns changes to it into commands for the audio
 * thread. Setters drop calls for voices not in use and mostly send only when a value differs from
 * the record, so repeated calls cost no queue space. Send numbers each command, and those rising
 * numbers tie the two sides together: the audio side publishes how far it has applied them, which
 * decides when a replaced clip may be freed, when a start has ended and when a voice is idle.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Log.h"

namespace platform {

// Sequences start at 1, so the 0 stored here matches no start. The bus buffers get their full size
// now, which spares Render an allocation.
Mixer::Mixer() {
    for (auto& ended : endedSequence_) ended.store(0, std::memory_order_relaxed);
    busBuffers_.assign(static_cast<size_t>(kMixBusCount) * kChunkFrames * kMixChannels, 0.0f);
}

bool Mixer::Valid(VoiceId voice) const {
    return voice >= 0 && voice < kMaxVoices && controls_[static_cast<size_t>(voice)].inUse;
}

VoiceId Mixer::CreateVoice() {
    for (VoiceId voice = 0; voice < kMaxVoices; ++voice) {
        Control& control = controls_[static_cast<size_t>(voice)];
        if (control.inUse) continue;
        // Taking the lowest free slot keeps the range Render walks short. A slot just released can
        // be reused at once, because its Release is ahead of the new voice's commands.
        control = Control{};
        control.inUse = true;
        return voice;
    }
    Log::Error("Mixer: all " + std::to_string(kMaxVoices) + " voices are in use; no voice created");
    return kNoVoice;
}

std::uint64_t Mixer::Send(Command command) {
    command.sequence = nextSequence_++;
    // Bus and master commands carry kNoVoice and so leave no mark on a voice.
    if (command.voice >= 0 && command.voice < kMaxVoices)
        controls_[static_cast<size_t>(command.voice)].lastSequence = command.sequence;
    // Earlier commands that found the queue full go first, so the audio side sees them in order.
    Maintain();
    // While older commands still wait, the queue isn't even tried: the audio thread may have freed
    // room since Maintain ran, and this command would overtake them.
    if (!overflow_.empty() || !queue_.Push(command)) {
        overflow_.push_back(command);
        if (!overflowLogged_) {
            Log::Warning("Mixer: the audio command queue is full; commands wait for the next block");
            overflowLogged_ = true;
        }
    }
    return command.sequence;
}

void Mixer::Maintain() {
    size_t sent = 0;
    while (sent < overflow_.size() && queue_.Push(overflow_[sent])) ++sent;
    overflow_.erase(overflow_.begin(), overflow_.begin() + static_cast<std::ptrdiff_t>(sent));
    if (overflow_.empty()) overflowLogged_ = false;
    std::uint64_t applied = appliedSequence_.load(std::memory_order_acquire);
    // A clip replaced by command 12 is kept until the applied sequence reaches 12, since until
    // then the audio side may still read its samples. The last reference held here is then dropped
    // on the main thread.
    std::erase_if(retired_, [applied](const Retired& entry) { return entry.sequence <= applied; });
}

void Mixer::ReleaseVoice(VoiceId voice) {
    if (!Valid(voice)) return;
    Control& control = controls_[static_cast<size_t>(voice)];
    // The audio slot is reset without a fade, so a voice still sounding is cut; waiting for IsIdle
    // avoids that.
    std::uint64_t sequence = Send({.type = CommandType::Release, .voice = voice});
    if (control.clip) retired_.push_back({std::move(control.clip), sequence});
    control = Control{};
}

void Mixer::SetClip(VoiceId voice, ClipPtr clip) {
    if (!Valid(voice)) return;
    Control& control = controls_[static_cast<size_t>(voice)];
    if (control.clip == clip) return;
    // The command carries a raw pointer, kept valid by the reference in control.clip and later by
    // the one in retired_. A null clip is allowed and leaves the voice silent.
    std::uint64_t sequence = Send({.type = CommandType::Clip, .voice = voice, .clip = clip.get()});
    if (control.clip) retired_.push_back({std::move(control.clip), sequence});
    control.clip = std::move(clip);
    control.playing = false;
    control.paused = false;
}

void Mixer::SetVolume(VoiceId voice, float volume) {
    if (!Valid(voice)) return;
    volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    Control& control = controls_[static_cast<size_t>(voice)];
    if (control.volume == volume) return;
    control.volume = volume;
    Send({.type = CommandType::Volume, .voice = voice, .value = volume});
}

void Mixer::SetLoop(VoiceId voice, bool loop) {
    // Skipping an unchanged value is sound because Control and the audio side's VoiceSlot begin
    // with the same defaults and Release resets both.
    if (!Valid(voice) || controls_[static_cast<size_t>(voice)].loop == loop) return;
    controls_[static_cast<size_t>(voice)].loop = loop;
    Send({.type = CommandType::Loop, .voice = voice, .flag = loop});
}

// Muting, like disabling, only takes the gain to 0: the position in the clip runs on, so the voice
// comes back in step.
void Mixer::SetMute(VoiceId voice, bool mute) {
    if (!Valid(voice) || controls_[static_cast<size_t>(voice)].mute == mute) return;
    controls_[static_cast<size_t>(voice)].mute = mute;
    Send({.type = CommandType::Mute, .voice = voice, .flag = mute});
}

void Mixer::SetEnabled(VoiceId voice, bool enabled) {
    if (!Valid(voice) || controls_[static_cast<size_t>(voice)].enabled == enabled) return;
    controls_[static_cast<size_t>(voice)].enabled = enabled;
    Send({.type = CommandType::Enabled, .voice = voice, .flag = enabled});
}

bool Mixer::Play(VoiceId voice) { return PlayAtFrame(voice, ClockFrames()); }

bool Mixer::PlayAt(VoiceId voice, double clockSeconds) {
    if (std::isnan(clockSeconds)) {
        Log::Warning("Mixer: a start time that is not a number was refused");
        return false;
    }
    // Readings beyond the frame range (infinities included) wait forever or start at once.
    constexpr double kLastFrame = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    double frame = std::round(clockSeconds * kMixRate);
    std::int64_t startFrame = frame <= 0            ? 0
                              : frame >= kLastFrame ? std::numeric_limits<std::int64_t>::max()
                                                    : static_cast<std::int64_t>(frame);
    return PlayAtFrame(voice, startFrame);
}

bool Mixer::PlayAtFrame(VoiceId voice, std::int64_t startFrame) {
    if (!Valid(voice)) return false;
    // Every start already passed plays at once; from frame 0 on, the audio side's frame sums stay in range.
    startFrame = std::max<std::int64_t>(startFrame, 0);
    Control& control = controls_[static_cast<size_t>(voice)];
    if (!control.clip) return false;
    // This number identifies the start. If start 40 is sounding while start 55 waits, the end of
    // the clip publishes 40, which differs from 55, so IsPlaying stays true.
    control.startSequence = Send({.type = CommandType::Start, .voice = voice, .frame = startFrame});
    control.playing = true;
    control.paused = false;
    return true;
}

void Mixer::Stop(VoiceId voice) {
    if (!Valid(voice)) return;
    Control& control = controls_[static_cast<size_t>(voice)];
    control.playing = false;
    control.paused = false;
    Send({.type = CommandType::Stop, .voice = voice});
}

void Mixer::Pause(VoiceId voice) {
    if (!Valid(voice)) return;
    Control& control = controls_[static_cast<size_t>(voice)];
    if (!control.playing || control.paused) return;
    // playing stays set under a pause, so UnPause only has to clear this flag for IsPlaying to
    // answer as before.
    control.paused = true;
    Send({.type = CommandType::Pause, .voice = voice});
}

void Mixer::UnPause(VoiceId voice) {
    if (!Valid(voice)) return;
    Control& control = controls_[static_cast<size_t>(voice)];
    if (!control.paused) return;
    control.paused = false;
    Send({.type = CommandType::UnPause, .voice = voice});
}

bool Mixer::IsPlaying(VoiceId voice) const {
    if (!Valid(voice)) return false;
    const Control& control = controls_[static_cast<size_t>(voice)];
    if (!control.playing || control.paused) return false;
    return endedSequence_[static_cast<size_t>(voice)].load(std::memory_order_acquire) !=
           control.startSequence;
}

bool Mixer::IsPaused(VoiceId voice) const {
    return Valid(voice) && controls_[static_cast<size_t>(voice)].paused;
}

void Mixer::SetBus(VoiceId voice, MixBus bus) {
    if (!Valid(voice) || controls_[static_cast<size_t>(voice)].bus == bus) return;
    controls_[static_cast<size_t>(voice)].bus = bus;
    // The bus index travels as a float, which holds such small integers exactly; Apply casts it
    // back.
    Send({.type = CommandType::Bus, .voice = voice, .value = static_cast<float>(bus)});
}

void Mixer::SetRestartEvery(VoiceId voice, std::int64_t frames) {
    if (!Valid(voice)) return;
    frames = std::max<std::int64_t>(frames, 0);
    Control& control = controls_[static_cast<size_t>(voice)];
    if (control.restartEvery == frames) return;
    control.restartEvery = frames;
    // The grid is armed when a pass begins, so a voice already sounding without one takes up the
    // interval from its next start. With 1000 frames and a start at 5000, passes follow at 6000
    // and 7000.
    Send({.type = CommandType::RestartEvery, .voice = voice, .frame = frames});
}

bool Mixer::IsIdle(VoiceId voice) const {
    if (!Valid(voice) || IsPlaying(voice) || IsPaused(voice)) return false;
    const Control& control = controls_[static_cast<size_t>(voice)];
    // quietAt_ is 0 while the slot has anything to play, else the newest sequence applied for any
    // voice. If this voice's last command is 30, a silent block that had applied only 28 does not
    // count yet.
    return quietAt_[static_cast<size_t>(voice)].load(std::memory_order_acquire) >= control.lastSequence;
}

void Mixer::SetBusVolume(MixBus bus, float volume) {
    // Unlike a voice's volume this has no upper bound, so a bus can be boosted above 1; NaN and
    // infinities become 0.
    volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    float& current = busVolumes_[static_cast<size_t>(bus)];
    if (volume == current) return;
    current = volume;
    // value is taken by the volume, so the bus index goes in frame.
    Send({.type = CommandType::BusVolume, .value = volume, .frame = static_cast<std::int64_t>(bus)});
}

void Mixer::SetMasterVolume(float volume) {
    volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    if (volume == masterVolume_) return;
    masterVolume_ = volume;
    Send({.type = CommandType::MasterVolume, .value = volume});
}

// Only the range is checked, so the count survives a release and carries on for the slot's next
// voice; compare two readings rather than expecting 0.
std::uint64_t Mixer::StartCount(VoiceId voice) const {
    if (voice < 0 || voice >= kMaxVoices) return 0;
    return startCount_[static_cast<size_t>(voice)].load(std::memory_order_acquire);
}

// The audio side stores this frame before it raises the count, so reading StartCount first gives a
// frame at least as recent as that count.
std::int64_t Mixer::LastStartFrame(VoiceId voice) const {
    if (voice < 0 || voice >= kMaxVoices) return 0;
    return lastStartFrame_[static_cast<size_t>(voice)].load(std::memory_order_relaxed);
}

}  // namespace platform
