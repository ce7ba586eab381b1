#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/MixKernels.h"
#include "platform/core/Log.h"

namespace platform {

Mixer::Mixer() {
    for (auto& ended : endedSequence_) ended.store(0, std::memory_order_relaxed);
}

bool Mixer::Valid(VoiceId voice) const {
    return voice >= 0 && voice < kMaxVoices && controls_[static_cast<size_t>(voice)].inUse;
}

VoiceId Mixer::CreateVoice() {
    for (VoiceId voice = 0; voice < kMaxVoices; ++voice) {
        Control& control = controls_[static_cast<size_t>(voice)];
        if (control.inUse) continue;
        control = Control{};
        control.inUse = true;
        return voice;
    }
    Log::Error("Mixer: all " + std::to_string(kMaxVoices) + " voices are in use; no voice created");
    return kNoVoice;
}

std::uint64_t Mixer::Send(Command command) {
    command.sequence = nextSequence_++;
    // Earlier commands that found the queue full go first, so the audio side sees them in order.
    Maintain();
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
    std::erase_if(retired_, [applied](const Retired& entry) { return entry.sequence <= applied; });
}

void Mixer::ReleaseVoice(VoiceId voice) {
    if (!Valid(voice)) return;
    Control& control = controls_[static_cast<size_t>(voice)];
    std::uint64_t sequence = Send({.type = CommandType::Release, .voice = voice});
    if (control.clip) retired_.push_back({std::move(control.clip), sequence});
    control = Control{};
}

void Mixer::SetClip(VoiceId voice, ClipPtr clip) {
    if (!Valid(voice)) return;
    Control& control = controls_[static_cast<size_t>(voice)];
    if (control.clip == clip) return;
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
    if (!Valid(voice) || controls_[static_cast<size_t>(voice)].loop == loop) return;
    controls_[static_cast<size_t>(voice)].loop = loop;
    Send({.type = CommandType::Loop, .voice = voice, .flag = loop});
}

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
    if (!std::isfinite(clockSeconds)) return false;
    return PlayAtFrame(voice, std::llround(clockSeconds * kMixRate));
}

bool Mixer::PlayAtFrame(VoiceId voice, std::int64_t startFrame) {
    if (!Valid(voice)) return false;
    Control& control = controls_[static_cast<size_t>(voice)];
    if (!control.clip) return false;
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

void Mixer::SetMasterVolume(float volume) {
    volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    if (volume == masterVolume_) return;
    masterVolume_ = volume;
    Send({.type = CommandType::MasterVolume, .value = volume});
}

float Mixer::TargetGain(const Track& track) {
    if (track.fadeEnd != FadeEnd::None || track.mute || !track.enabled) return 0.0f;
    return track.volume;
}

// A sounding voice glides to its new gain; a silent one takes it at once, as there is nothing to click.
void Mixer::Retarget(Track& track) {
    float target = TargetGain(track);
    if (!track.sounding || track.paused) {
        track.gain = target;
        track.rampFrames = 0;
        return;
    }
    if (target == track.gain && track.rampFrames == 0) return;
    track.rampTarget = target;
    track.rampFrames = kSmoothingFrames;
    track.gainStep = (target - track.gain) / static_cast<float>(kSmoothingFrames);
}

void Mixer::Apply(const Command& command) {
    if (command.type == CommandType::MasterVolume) {
        masterTarget_ = command.value;
        masterRampFrames_ = kSmoothingFrames;
        masterStep_ = (masterTarget_ - masterGain_) / static_cast<float>(kSmoothingFrames);
        return;
    }
    if (command.voice < 0 || command.voice >= kMaxVoices) return;
    trackSpan_ = std::max(trackSpan_, command.voice + 1);
    Track& track = tracks_[static_cast<size_t>(command.voice)];
    switch (command.type) {
        case CommandType::Clip:
            track.clip = command.clip;
            track.sounding = track.pending = track.paused = false;
            track.fadeEnd = FadeEnd::None;
            Retarget(track);
            break;
        case CommandType::Volume:
            track.volume = command.value;
            Retarget(track);
            break;
        case CommandType::Loop:
            track.loop = command.flag;
            break;
        case CommandType::Mute:
            track.mute = command.flag;
            Retarget(track);
            break;
        case CommandType::Enabled:
            track.enabled = command.flag;
            Retarget(track);
            break;
        case CommandType::Start:
            track.pending = true;
            track.pendingStartFrame = command.frame;
            track.pendingSequence = command.sequence;
            // A paused pass is dropped, not resumed: the voice waits silently for its new start.
            if (track.paused) {
                track.paused = false;
                track.sounding = false;
                Retarget(track);
            } else if (track.fadeEnd == FadeEnd::Pause) {
                track.fadeEnd = FadeEnd::Stop;
            }
            break;
        case CommandType::Stop:
            track.pending = false;
            track.paused = false;
            if (track.sounding && track.gain > 0) {
                track.fadeEnd = FadeEnd::Stop;
                Retarget(track);
            } else {
                track.sounding = false;
                track.fadeEnd = FadeEnd::None;
                Retarget(track);
            }
            break;
        case CommandType::Pause:
            if (track.sounding && !track.paused && track.gain > 0) {
                track.fadeEnd = FadeEnd::Pause;
                Retarget(track);
            } else {
                track.paused = true;
            }
            break;
        case CommandType::UnPause:
            if (track.fadeEnd == FadeEnd::Pause) {
                track.fadeEnd = FadeEnd::None;
                Retarget(track);
            } else if (track.paused) {
                track.paused = false;
                // Resuming mid-waveform fades in rather than jumping.
                track.gain = 0;
                Retarget(track);
            }
            break;
        case CommandType::Release:
            track = Track{};
            break;
        case CommandType::MasterVolume:
            break;
    }
}

void Mixer::Begin(Track& track) {
    bool wasSounding = track.sounding && !track.paused && track.fadeEnd == FadeEnd::None;
    track.pending = false;
    track.sounding = true;
    track.positionFrames = 0;
    track.soundingSequence = track.pendingSequence;
    // A restart while sounding keeps its gain, so a pass that follows the previous one has no seam; any other
    // start begins at the gain it is meant to have.
    if (!wasSounding) {
        track.fadeEnd = FadeEnd::None;
        track.gain = TargetGain(track);
        track.rampFrames = 0;
    }
}

void Mixer::FinishRamp(Track& track) {
    track.gain = track.rampTarget;
    track.rampFrames = 0;
    if (track.fadeEnd == FadeEnd::Stop) {
        track.sounding = false;
        track.fadeEnd = FadeEnd::None;
        track.gain = TargetGain(track);
    } else if (track.fadeEnd == FadeEnd::Pause) {
        track.paused = true;
        track.fadeEnd = FadeEnd::None;
    }
}

void Mixer::MixSegment(VoiceId voice, Track& track, float* out, int fromFrame, int toFrame) {
    const std::int64_t clipFrames = track.clip->FrameCount();
    int frame = fromFrame;
    while (frame < toFrame && track.sounding && !track.paused) {
        if (track.positionFrames >= clipFrames) {
            if (track.loop && clipFrames > 0) {
                track.positionFrames = 0;
                continue;
            }
            track.sounding = false;
            track.fadeEnd = FadeEnd::None;
            endedSequence_[static_cast<size_t>(voice)].store(track.soundingSequence,
                                                             std::memory_order_release);
            break;
        }
        int count =
            static_cast<int>(std::min<std::int64_t>(toFrame - frame, clipFrames - track.positionFrames));
        float* target = out + 2 * frame;
        const float* source = track.clip->Samples() + 2 * track.positionFrames;
        if (track.rampFrames > 0) {
            count = std::min(count, track.rampFrames);
            track.gain = MixAddRamp(target, source, static_cast<size_t>(count), track.gain, track.gainStep);
            track.rampFrames -= count;
            if (track.rampFrames == 0) FinishRamp(track);
        } else if (track.gain != 0.0f) {
            MixAdd(target, source, static_cast<size_t>(count) * 2, track.gain);
        }
        frame += count;
        track.positionFrames += count;
    }
}

void Mixer::MixVoice(VoiceId voice, Track& track, float* out, int frames) {
    if (!track.clip || track.paused || (!track.sounding && !track.pending)) return;
    const std::int64_t blockStart = renderedFrames_.load(std::memory_order_relaxed);
    int frame = 0;
    while (true) {
        int segmentEnd = frames;
        bool startsHere = false;
        if (track.pending && track.pendingStartFrame - blockStart < frames) {
            segmentEnd =
                static_cast<int>(std::max<std::int64_t>(frame, track.pendingStartFrame - blockStart));
            startsHere = true;
        }
        // What plays now goes on until the scheduled start arrives.
        if (track.sounding) MixSegment(voice, track, out, frame, segmentEnd);
        frame = segmentEnd;
        if (!startsHere || track.paused) return;
        Begin(track);
        NoteStart(voice, blockStart + frame);
    }
}

void Mixer::NoteStart(VoiceId voice, std::int64_t startFrame) {
    auto slot = static_cast<size_t>(voice);
    lastStartFrame_[slot].store(startFrame, std::memory_order_relaxed);
    startCount_[slot].store(startCount_[slot].load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

std::uint64_t Mixer::StartCount(VoiceId voice) const {
    if (voice < 0 || voice >= kMaxVoices) return 0;
    return startCount_[static_cast<size_t>(voice)].load(std::memory_order_acquire);
}

std::int64_t Mixer::LastStartFrame(VoiceId voice) const {
    if (voice < 0 || voice >= kMaxVoices) return 0;
    return lastStartFrame_[static_cast<size_t>(voice)].load(std::memory_order_relaxed);
}

void Mixer::ApplyMaster(float* out, int frames) {
    int frame = 0;
    if (masterRampFrames_ > 0) {
        int count = std::min(frames, masterRampFrames_);
        masterGain_ = ScaleRampAndClamp(out, static_cast<size_t>(count), masterGain_, masterStep_);
        masterRampFrames_ -= count;
        if (masterRampFrames_ == 0) masterGain_ = masterTarget_;
        frame = count;
    }
    ScaleAndClamp(out + 2 * frame, static_cast<size_t>(frames - frame) * 2, masterGain_);
}

void Mixer::Render(float* out, int frames) {
    if (frames <= 0) return;
    Command command;
    std::uint64_t lastSequence = 0;
    while (queue_.Pop(command)) {
        Apply(command);
        lastSequence = command.sequence;
    }
    // The commands just applied no longer need the clips they replaced.
    if (lastSequence != 0) appliedSequence_.store(lastSequence, std::memory_order_release);

    std::memset(out, 0, static_cast<size_t>(frames) * kMixChannels * sizeof(float));
    for (VoiceId voice = 0; voice < trackSpan_; ++voice)
        MixVoice(voice, tracks_[static_cast<size_t>(voice)], out, frames);
    ApplyMaster(out, frames);
    renderedFrames_.store(renderedFrames_.load(std::memory_order_relaxed) + frames,
                          std::memory_order_release);
}

}  // namespace platform
