// Audio clips: PCM at the mixer's rate, interleaved stereo, immutable once made and shared by every voice
// that plays them. A clip holds its frames either as floats or, when it comes unchanged from a 16-bit (or
// 8-bit) file, as 16-bit integers at half the memory; a 16-bit sample s stands for the float s / 32768.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;
// What one 16-bit step is worth as a float sample. A power of two, so the conversion is exact.
inline constexpr float kPcm16Scale = 1.0f / 32768.0f;

enum class SampleFormat { Float32, Pcm16 };

class AudioClip {
  public:
    // `interleavedStereo` holds two samples per frame; an odd trailing sample is dropped.
    AudioClip(std::string name, std::vector<float> interleavedStereo);
    AudioClip(std::string name, std::vector<std::int16_t> interleavedStereo);

    const std::string& Name() const { return name_; }
    std::int64_t FrameCount() const { return frameCount_; }
    // Single precision, for people; exact for lengths such as 16 s or 0.5 s. Timing uses FrameCount().
    float LengthSeconds() const { return static_cast<float>(static_cast<double>(frameCount_) / kMixRate); }
    double LengthSecondsExact() const { return static_cast<double>(frameCount_) / kMixRate; }

    SampleFormat Format() const { return format_; }
    // FrameCount() * 2 samples, left then right, in the clip's own format; each is null (and a debug build
    // stops) when the clip holds the other format.
    const float* FloatSamples() const;
    const std::int16_t* Pcm16Samples() const;

    // One sample as a float, whatever the clip holds. `frame` must be below FrameCount(), `channel` 0 or 1.
    float SampleAt(std::int64_t frame, int channel) const {
        const auto i = static_cast<size_t>(frame) * kMixChannels + static_cast<size_t>(channel);
        return format_ == SampleFormat::Float32 ? floats_[i] : static_cast<float>(pcm16_[i]) * kPcm16Scale;
    }
    // `frames` frames from `firstFrame` as interleaved floats into `out` (2 * frames floats); the range must
    // lie within the clip.
    void CopyFloats(std::int64_t firstFrame, std::int64_t frames, float* out) const;
    // The whole clip as interleaved floats.
    std::vector<float> ToFloats() const;
    // Bytes the samples take.
    std::int64_t SampleBytes() const;

  private:
    std::string name_;
    SampleFormat format_ = SampleFormat::Float32;
    std::vector<float> floats_;
    std::vector<std::int16_t> pcm16_;
    std::int64_t frameCount_ = 0;
};

using ClipPtr = std::shared_ptr<const AudioClip>;

// Makes a clip from frames already at the mixer's rate (tests and generated sounds).
ClipPtr MakeClip(std::string name, std::vector<float> interleavedStereo);
// The same from 16-bit frames, kept as they are.
ClipPtr MakePcm16Clip(std::string name, std::vector<std::int16_t> interleavedStereo);
// Copies mono frames to both channels.
ClipPtr MakeClipFromMono(std::string name, const std::vector<float>& mono);

}  // namespace platform
