/*
 * Keeps a clip's samples in one of two vectors, chosen by the constructor, while the other stays
 * empty; format_ tells the readers which one to use. CopyFloats() is where either form becomes
 * floats in bulk, and ToFloats() builds on it. The Make functions wrap the result in a shared
 * pointer to const, so sharing a clip copies no samples.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace platform {

AudioClip::AudioClip(std::string name, std::vector<float> interleavedStereo)
    : name_(std::move(name)), format_(SampleFormat::Float32), floats_(std::move(interleavedStereo)) {
    // Five samples become four, two whole frames, so frameCount_ covers all that is stored.
    if (floats_.size() % kMixChannels != 0) floats_.pop_back();
    frameCount_ = static_cast<std::int64_t>(floats_.size() / kMixChannels);
}

AudioClip::AudioClip(std::string name, std::vector<std::int16_t> interleavedStereo)
    : name_(std::move(name)), format_(SampleFormat::Pcm16), pcm16_(std::move(interleavedStereo)) {
    if (pcm16_.size() % kMixChannels != 0) pcm16_.pop_back();
    frameCount_ = static_cast<std::int64_t>(pcm16_.size() / kMixChannels);
}

const float* AudioClip::FloatSamples() const {
    assert(format_ == SampleFormat::Float32 && "a 16-bit clip read as floats");
    // With asserts compiled out, a wrong-format read still gets null here.
    return format_ == SampleFormat::Float32 ? floats_.data() : nullptr;
}

const std::int16_t* AudioClip::Pcm16Samples() const {
    assert(format_ == SampleFormat::Pcm16 && "a float clip read as 16-bit samples");
    return format_ == SampleFormat::Pcm16 ? pcm16_.data() : nullptr;
}

void AudioClip::CopyFloats(std::int64_t firstFrame, std::int64_t frames, float* out) const {
    assert(firstFrame >= 0 && frames >= 0 && firstFrame + frames <= frameCount_);
    // Frames turn into sample indices: frame 3 starts at sample 6.
    const auto first = static_cast<size_t>(firstFrame) * kMixChannels;
    const auto count = static_cast<size_t>(frames) * kMixChannels;
    if (format_ == SampleFormat::Float32) {
        std::copy(floats_.begin() + static_cast<std::ptrdiff_t>(first),
                  floats_.begin() + static_cast<std::ptrdiff_t>(first + count), out);
        return;
    }
    // The same scale as in SampleAt(), so both give equal values: -16384 becomes -0.5.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(pcm16_[first + i]) * kPcm16Scale;
}

std::vector<float> AudioClip::ToFloats() const {
    std::vector<float> out(static_cast<size_t>(frameCount_) * kMixChannels);
    CopyFloats(0, frameCount_, out.data());
    return out;
}

std::int64_t AudioClip::SampleBytes() const {
    // One of the two terms is zero; a second of sound takes 384000 bytes as floats, 192000 as
    // 16-bit.
    return static_cast<std::int64_t>(floats_.size() * sizeof(float) + pcm16_.size() * sizeof(std::int16_t));
}

ClipPtr MakeClip(std::string name, std::vector<float> interleavedStereo) {
    return std::make_shared<const AudioClip>(std::move(name), std::move(interleavedStereo));
}

ClipPtr MakePcm16Clip(std::string name, std::vector<std::int16_t> interleavedStereo) {
    return std::make_shared<const AudioClip>(std::move(name), std::move(interleavedStereo));
}

ClipPtr MakeClipFromMono(std::string name, const std::vector<float>& mono) {
    std::vector<float> stereo(mono.size() * kMixChannels);
    for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    return MakeClip(std::move(name), std::move(stereo));
}

}  // namespace platform
