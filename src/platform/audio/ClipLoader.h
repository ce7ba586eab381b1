// Loads audio files (WAV, FLAC, OGG and whatever else libsndfile reads) into clips at the mixer's format,
// converting once: any channel count to stereo, any rate to 48 kHz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace platform {

// Ten minutes at the mixer's rate: the longest clip a file may give.
inline constexpr std::int64_t kMaxClipFrames = std::int64_t{10} * 60 * kMixRate;

enum class ClipLoadStatus : std::uint8_t { Loaded, Failed, OverBudget };

// Returns nullptr, after an error line in the log, when the file is missing, not a regular file, unreadable,
// empty, at a sample rate outside 8 to 384 kHz, or longer than ten minutes once converted. Samples that are
// NaN or infinite become silence, with one warning naming the file.
ClipPtr LoadClip(const std::string& path);
// The same, and a clip longer than `budgetFrames` once converted gives nullptr with OverBudget and no log
// line (the caller says what it left out); other failures give Failed after their error line.
ClipPtr LoadClip(const std::string& path, std::int64_t budgetFrames, ClipLoadStatus* status);

// Mixes interleaved frames of any channel count down to stereo. `layout` names each channel's place
// (libsndfile's SF_CHANNEL_MAP_* values); empty means the usual order (L R C LFE Ls Rs, then side pairs).
// Centre and surround channels go in at -3 dB, the LFE channel is left out, mono is centred at its own level.
std::vector<float> DownmixToStereo(const std::vector<float>& interleaved, int channels,
                                   const std::vector<int>& layout = {});

// Interleaved stereo from `fromRate` to `toRate` with the very-high-quality linear-phase resampler; the
// output has exactly round(frames x toRate / fromRate) frames.
std::vector<float> ResampleStereo(const std::vector<float>& interleaved, int fromRate, int toRate);

// Downmix, then resampling to kMixRate.
std::vector<float> ConvertToMixFormat(const std::vector<float>& interleaved, int channels, int sampleRate,
                                      const std::vector<int>& layout = {});

}  // namespace platform
