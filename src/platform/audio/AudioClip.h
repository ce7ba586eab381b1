// Audio clips: float PCM at the mixer's rate, interleaved stereo, immutable once made and shared by every
// voice that plays them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;

class AudioClip {
  public:
    // `interleavedStereo` holds two floats per frame; an odd trailing float is dropped.
    AudioClip(std::string name, std::vector<float> interleavedStereo);

    const std::string& Name() const { return name_; }
    std::int64_t FrameCount() const { return frameCount_; }
    // Single precision, for people; exact for lengths such as 16 s or 0.5 s. Timing uses FrameCount().
    float LengthSeconds() const { return static_cast<float>(static_cast<double>(frameCount_) / kMixRate); }
    double LengthSecondsExact() const { return static_cast<double>(frameCount_) / kMixRate; }
    // FrameCount() * 2 floats, left then right.
    const float* Samples() const { return samples_.data(); }

  private:
    std::string name_;
    std::vector<float> samples_;
    std::int64_t frameCount_ = 0;
};

using ClipPtr = std::shared_ptr<const AudioClip>;

// Makes a clip from frames already at the mixer's rate (tests and generated sounds).
ClipPtr MakeClip(std::string name, std::vector<float> interleavedStereo);
// Copies mono frames to both channels.
ClipPtr MakeClipFromMono(std::string name, const std::vector<float>& mono);

}  // namespace platform
