// Loads audio files (WAV, FLAC, OGG and whatever else libsndfile reads) into clips at the mixer's format,
// converting once: any channel count to stereo, any rate to 48 kHz.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace platform {

// Returns nullptr, after an error line in the log, when the file is missing, not a regular file, unreadable,
// empty, at a sample rate outside 8 to 384 kHz, or longer than ten minutes once converted.
ClipPtr LoadClip(const std::string& path);

// Converts interleaved frames of any channel count and rate to interleaved stereo at kMixRate.
std::vector<float> ConvertToMixFormat(const std::vector<float>& interleaved, int channels, int sampleRate);

// Band-limited resampling of one channel (windowed sinc); `toRate`/`fromRate` sets the output length.
std::vector<float> ResampleChannel(const std::vector<float>& input, int fromRate, int toRate);

}  // namespace platform
