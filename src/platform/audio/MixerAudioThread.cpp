// The mixer's audio-thread side: Render drains the commands the control side sent (Mixer.cpp), applies them
// to the voice slots, mixes the voices into their buses and the buses into the output, and publishes what the
// control side reads back. It runs wherever Render is called: the device callback, or the off-line output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/audio/MixKernels.h"
#include "platform/audio/Mixer.h"

namespace platform {

void Mixer::Glide::To(float value) {
    target = value;
    rampFrames = kSmoothingFrames;
    step = (target - gain) / static_cast<float>(kSmoothingFrames);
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
        const auto at = static_cast<size_t>(2 * slot.positionFrames);
        const bool pcm16 = slot.clip->Format() == SampleFormat::Pcm16;
        if (slot.rampFrames > 0) {
            count = std::min(count, slot.rampFrames);
            const auto frames = static_cast<size_t>(count);
            slot.gain =
                pcm16 ? MixAddRamp(target, slot.clip->Pcm16Samples() + at, frames, slot.gain, slot.gainStep)
                      : MixAddRamp(target, slot.clip->FloatSamples() + at, frames, slot.gain, slot.gainStep);
            slot.rampFrames -= count;
            if (slot.rampFrames == 0) FinishRamp(slot);
        } else if (slot.gain != 0.0f) {
            const auto samples = static_cast<size_t>(count) * 2;
            if (pcm16)
                MixAdd(target, slot.clip->Pcm16Samples() + at, samples, slot.gain);
            else
                MixAdd(target, slot.clip->FloatSamples() + at, samples, slot.gain);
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
    // Only the frames of this chunk: a device block is a small part of a bus's room.
    for (size_t bus = 0; bus < static_cast<size_t>(kMixBusCount); ++bus)
        std::memset(busBuffers_.data() + bus * busFloats, 0,
                    static_cast<size_t>(frames) * kMixChannels * sizeof(float));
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
