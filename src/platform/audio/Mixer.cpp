#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/audio/MixKernels.h"
#include "platform/core/Log.h"

namespace platform {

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
        control = Control{};
        control.inUse = true;
        return voice;
    }
    Log::Error("Mixer: all " + std::to_string(kMaxVoices) + " voices are in use; no voice created");
    return kNoVoice;
}

std::uint64_t Mixer::Send(Command command) {
    command.sequence = nextSequence_++;
    if (command.voice >= 0 && command.voice < kMaxVoices)
        controls_[static_cast<size_t>(command.voice)].lastSequence = command.sequence;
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

void Mixer::SetBus(VoiceId voice, MixBus bus) {
    if (!Valid(voice) || controls_[static_cast<size_t>(voice)].bus == bus) return;
    controls_[static_cast<size_t>(voice)].bus = bus;
    Send({.type = CommandType::Bus, .voice = voice, .value = static_cast<float>(bus)});
}

void Mixer::SetRestartEvery(VoiceId voice, std::int64_t frames) {
    if (!Valid(voice)) return;
    frames = std::max<std::int64_t>(frames, 0);
    Control& control = controls_[static_cast<size_t>(voice)];
    if (control.restartEvery == frames) return;
    control.restartEvery = frames;
    Send({.type = CommandType::RestartEvery, .voice = voice, .frame = frames});
}

bool Mixer::IsIdle(VoiceId voice) const {
    if (!Valid(voice) || IsPlaying(voice) || IsPaused(voice)) return false;
    const Control& control = controls_[static_cast<size_t>(voice)];
    return quietAt_[static_cast<size_t>(voice)].load(std::memory_order_acquire) >= control.lastSequence;
}

void Mixer::SetBusVolume(MixBus bus, float volume) {
    volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    float& current = busVolumes_[static_cast<size_t>(bus)];
    if (volume == current) return;
    current = volume;
    Send({.type = CommandType::BusVolume, .value = volume, .frame = static_cast<std::int64_t>(bus)});
}

void Mixer::Glide::To(float value) {
    target = value;
    rampFrames = kSmoothingFrames;
    step = (target - gain) / static_cast<float>(kSmoothingFrames);
}

void Mixer::SetMasterVolume(float volume) {
    volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    if (volume == masterVolume_) return;
    masterVolume_ = volume;
    Send({.type = CommandType::MasterVolume, .value = volume});
}

float Mixer::TargetGain(const VoiceSlot& slot) {
    if (slot.fadeEnd != FadeEnd::None || slot.mute || !slot.enabled) return 0.0f;
    return slot.volume;
}

// A sounding voice glides to its new gain; a silent one takes it at once, as there is nothing to click.
void Mixer::Retarget(VoiceSlot& slot) {
    float target = TargetGain(slot);
    if (!slot.sounding || slot.paused) {
        slot.gain = target;
        slot.rampFrames = 0;
        return;
    }
    if (target == slot.gain && slot.rampFrames == 0) return;
    slot.rampTarget = target;
    slot.rampFrames = kSmoothingFrames;
    slot.gainStep = (target - slot.gain) / static_cast<float>(kSmoothingFrames);
}

void Mixer::Apply(const Command& command) {
    if (command.type == CommandType::MasterVolume) {
        master_.To(command.value);
        return;
    }
    if (command.type == CommandType::BusVolume) {
        if (command.frame >= 0 && command.frame < kMixBusCount)
            busGlides_[static_cast<size_t>(command.frame)].To(command.value);
        return;
    }
    if (command.voice < 0 || command.voice >= kMaxVoices) return;
    slotSpan_ = std::max(slotSpan_, command.voice + 1);
    VoiceSlot& slot = slots_[static_cast<size_t>(command.voice)];
    switch (command.type) {
        case CommandType::Clip:
            slot.clip = command.clip;
            slot.sounding = slot.pending = slot.paused = slot.gridArmed = false;
            slot.fadeEnd = FadeEnd::None;
            Retarget(slot);
            break;
        case CommandType::Volume:
            slot.volume = command.value;
            Retarget(slot);
            break;
        case CommandType::Loop:
            slot.loop = command.flag;
            break;
        case CommandType::Mute:
            slot.mute = command.flag;
            Retarget(slot);
            break;
        case CommandType::Enabled:
            slot.enabled = command.flag;
            Retarget(slot);
            break;
        case CommandType::Start:
            // The pass the voice's own grid already began: this start is that pass, not a second one.
            if (slot.gridArmed && command.frame <= slot.lastBeginFrame &&
                (slot.lastBeginFrame - command.frame) % slot.restartEvery == 0) {
                slot.soundingSequence = command.sequence;
                if (!slot.sounding)
                    endedSequence_[static_cast<size_t>(command.voice)].store(command.sequence,
                                                                             std::memory_order_release);
                break;
            }
            slot.pending = true;
            slot.pendingStartFrame = command.frame;
            slot.pendingSequence = command.sequence;
            // A paused pass is dropped, not resumed: the voice waits silently for its new start.
            if (slot.paused) {
                slot.paused = false;
                slot.sounding = false;
                Retarget(slot);
            } else if (slot.fadeEnd == FadeEnd::Pause) {
                slot.fadeEnd = FadeEnd::Stop;
            }
            break;
        case CommandType::Stop:
            slot.pending = false;
            slot.gridArmed = false;
            slot.paused = false;
            if (slot.sounding && slot.gain > 0) {
                slot.fadeEnd = FadeEnd::Stop;
                Retarget(slot);
            } else {
                slot.sounding = false;
                slot.fadeEnd = FadeEnd::None;
                Retarget(slot);
            }
            break;
        case CommandType::Pause:
            if (slot.sounding && !slot.paused && slot.gain > 0) {
                slot.fadeEnd = FadeEnd::Pause;
                Retarget(slot);
            } else {
                slot.paused = true;
            }
            break;
        case CommandType::UnPause:
            if (slot.fadeEnd == FadeEnd::Pause) {
                slot.fadeEnd = FadeEnd::None;
                Retarget(slot);
            } else if (slot.paused) {
                slot.paused = false;
                // Resuming mid-waveform fades in rather than jumping.
                slot.gain = 0;
                Retarget(slot);
            }
            break;
        case CommandType::Bus:
            slot.bus = static_cast<MixBus>(static_cast<int>(command.value));
            break;
        case CommandType::Release:
            slot = VoiceSlot{};
            break;
        case CommandType::RestartEvery:
            slot.restartEvery = command.frame;
            if (slot.restartEvery <= 0) slot.gridArmed = false;
            break;
        case CommandType::MasterVolume:
        case CommandType::BusVolume:
            break;
    }
}

void Mixer::Begin(VoiceSlot& slot, std::int64_t frame, bool scheduled) {
    bool wasSounding = slot.sounding && !slot.paused && slot.fadeEnd == FadeEnd::None;
    if (scheduled) {
        slot.pending = false;
        slot.soundingSequence = slot.pendingSequence;
    }
    slot.sounding = true;
    slot.positionFrames = 0;
    slot.gridArmed = slot.restartEvery > 0;
    slot.lastBeginFrame = frame;
    // A restart while sounding keeps its gain, so a pass that follows the previous one has no seam; any other
    // start begins at the gain it is meant to have.
    if (!wasSounding) {
        slot.fadeEnd = FadeEnd::None;
        slot.gain = TargetGain(slot);
        slot.rampFrames = 0;
    }
}

void Mixer::FinishRamp(VoiceSlot& slot) {
    slot.gain = slot.rampTarget;
    slot.rampFrames = 0;
    if (slot.fadeEnd == FadeEnd::Stop) {
        slot.sounding = false;
        slot.fadeEnd = FadeEnd::None;
        slot.gain = TargetGain(slot);
    } else if (slot.fadeEnd == FadeEnd::Pause) {
        slot.paused = true;
        slot.fadeEnd = FadeEnd::None;
    }
}

void Mixer::MixSegment(VoiceId voice, VoiceSlot& slot, float* out, int fromFrame, int toFrame) {
    const std::int64_t clipFrames = slot.clip->FrameCount();
    int frame = fromFrame;
    while (frame < toFrame && slot.sounding && !slot.paused) {
        if (slot.positionFrames >= clipFrames) {
            if (slot.loop && clipFrames > 0) {
                slot.positionFrames = 0;
                continue;
            }
            slot.sounding = false;
            slot.fadeEnd = FadeEnd::None;
            endedSequence_[static_cast<size_t>(voice)].store(slot.soundingSequence,
                                                             std::memory_order_release);
            break;
        }
        int count =
            static_cast<int>(std::min<std::int64_t>(toFrame - frame, clipFrames - slot.positionFrames));
        float* target = out + 2 * frame;
        const float* source = slot.clip->Samples() + 2 * slot.positionFrames;
        if (slot.rampFrames > 0) {
            count = std::min(count, slot.rampFrames);
            slot.gain = MixAddRamp(target, source, static_cast<size_t>(count), slot.gain, slot.gainStep);
            slot.rampFrames -= count;
            if (slot.rampFrames == 0) FinishRamp(slot);
        } else if (slot.gain != 0.0f) {
            MixAdd(target, source, static_cast<size_t>(count) * 2, slot.gain);
        }
        frame += count;
        slot.positionFrames += count;
    }
}

void Mixer::MixVoice(VoiceId voice, VoiceSlot& slot, float* out, int frames, std::int64_t blockStart) {
    if (!slot.clip || slot.paused || (!slot.sounding && !slot.pending && !slot.gridArmed)) return;
    int frame = 0;
    while (true) {
        // The next start: the one handed over, or the voice's own grid if that comes first.
        std::int64_t next = std::numeric_limits<std::int64_t>::max();
        bool scheduled = false;
        if (slot.pending) {
            next = slot.pendingStartFrame;
            scheduled = true;
        }
        if (slot.gridArmed) {
            std::int64_t grid = slot.lastBeginFrame + slot.restartEvery;
            // Passes a pause swallowed are not caught up: the grid goes on from now.
            const std::int64_t now = blockStart + frame;
            if (grid < now)
                grid += (now - grid + slot.restartEvery - 1) / slot.restartEvery * slot.restartEvery;
            if (grid < next) {
                next = grid;
                scheduled = false;
            }
        }
        int segmentEnd = frames;
        bool startsHere = next - blockStart < frames;
        if (startsHere) segmentEnd = static_cast<int>(std::max<std::int64_t>(frame, next - blockStart));
        // What plays now goes on until the next start arrives.
        if (slot.sounding) MixSegment(voice, slot, out, frame, segmentEnd);
        frame = segmentEnd;
        if (!startsHere || slot.paused) return;
        Begin(slot, blockStart + frame, scheduled);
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

void Mixer::AddBus(float* out, const float* bus, int frames, Glide& glide) {
    int frame = 0;
    if (glide.rampFrames > 0) {
        int count = std::min(frames, glide.rampFrames);
        glide.gain = MixAddRamp(out, bus, static_cast<size_t>(count), glide.gain, glide.step);
        glide.rampFrames -= count;
        if (glide.rampFrames == 0) glide.gain = glide.target;
        frame = count;
    }
    if (glide.gain != 0.0f)
        MixAdd(out + 2 * frame, bus + 2 * frame, static_cast<size_t>(frames - frame) * 2, glide.gain);
}

void Mixer::ApplyMaster(float* out, int frames, Glide& glide) {
    int frame = 0;
    if (glide.rampFrames > 0) {
        int count = std::min(frames, glide.rampFrames);
        glide.gain = ScaleRamp(out, static_cast<size_t>(count), glide.gain, glide.step);
        glide.rampFrames -= count;
        if (glide.rampFrames == 0) glide.gain = glide.target;
        frame = count;
    }
    if (glide.gain != 1.0f) Scale(out + 2 * frame, static_cast<size_t>(frames - frame) * 2, glide.gain);
}

// Voices mix into their buses a look-ahead ahead of the output; the buses sum into the master, which the
// master volume scales and the limiter holds under its ceiling. The clamp after it is only a last guard.
void Mixer::RenderChunk(float* out, int frames, std::int64_t outputStart) {
    const size_t busFloats = static_cast<size_t>(kChunkFrames) * kMixChannels;
    std::memset(busBuffers_.data(), 0, busBuffers_.size() * sizeof(float));
    const std::int64_t voiceStart = outputStart + Limiter::kLookAheadFrames;
    for (VoiceId voice = 0; voice < slotSpan_; ++voice) {
        VoiceSlot& slot = slots_[static_cast<size_t>(voice)];
        MixVoice(voice, slot, busBuffers_.data() + static_cast<size_t>(slot.bus) * busFloats, frames,
                 voiceStart);
    }
    std::memset(out, 0, static_cast<size_t>(frames) * kMixChannels * sizeof(float));
    for (size_t bus = 0; bus < busGlides_.size(); ++bus)
        AddBus(out, busBuffers_.data() + bus * busFloats, frames, busGlides_[bus]);
    ApplyMaster(out, frames, master_);
    limiter_.Process(out, frames);
    ScaleAndClamp(out, static_cast<size_t>(frames) * kMixChannels, 1.0f);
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
    if (lastSequence != 0) {
        appliedOnAudio_ = lastSequence;
        appliedSequence_.store(lastSequence, std::memory_order_release);
    }

    const std::int64_t blockStart = renderedFrames_.load(std::memory_order_relaxed);
    for (int done = 0; done < frames;) {
        int count = std::min(kChunkFrames, frames - done);
        RenderChunk(out + static_cast<size_t>(done) * kMixChannels, count, blockStart + done);
        done += count;
    }
    float lowest = limiter_.TakeLowestGain();
    if (lowest < 1.0f) {
        float published = limiterLowestGain_.load(std::memory_order_relaxed);
        while (lowest < published &&
               !limiterLowestGain_.compare_exchange_weak(published, lowest, std::memory_order_acq_rel)) {
        }
    }
    for (VoiceId voice = 0; voice < slotSpan_; ++voice) {
        const VoiceSlot& slot = slots_[static_cast<size_t>(voice)];
        bool quiet = !slot.sounding && !slot.pending && !slot.gridArmed && !slot.paused;
        quietAt_[static_cast<size_t>(voice)].store(quiet ? appliedOnAudio_ : 0, std::memory_order_release);
    }
    renderedFrames_.store(blockStart + frames, std::memory_order_release);
}

}  // namespace platform
