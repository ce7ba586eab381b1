// Helpers for tests that hear the audio: reading back a recorded WAV, making small clips of known shape, and
// an engine fixture with the off-line audio service installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSystem.h"
#include "support/EngineFixture.h"

namespace testing_support {

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    std::int64_t Frames() const {
        return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
    float At(std::int64_t frame, int channel = 0) const {
        return samples[static_cast<size_t>(frame * channels + channel)];
    }
};

// Reads any file libsndfile reads; fails the test (and returns nothing) when it cannot.
WavData ReadWav(const std::string& path);
// Writes float stereo at 48 kHz.
void WriteWav(const std::string& path, const std::vector<float>& interleavedStereo, int sampleRate = 48000);

// `frames` frames of silence with one impulse of `level` on frame 0.
platform::ClipPtr ImpulseClip(std::int64_t frames, float level = 0.5f);
platform::ClipPtr ConstantClip(std::int64_t frames, float level);

// The engine fixture with an off-line audio service of `blockFrames` installed.
class AudioEngineFixture : public EngineFixture {
  protected:
    explicit AudioEngineFixture(int blockFrames = 1024);
    platform::AudioSystem& Audio() { return *audio_; }

  private:
    platform::AudioSystem* audio_ = nullptr;
};

}  // namespace testing_support
