#include "platform/audio/ClipLoader.h"

#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <type_traits>

#include "platform/core/Log.h"
#include "platform/services/FileAccess.h"

namespace platform {
namespace {

// Longer files are refused rather than filling memory: ten minutes is far beyond any song layer. The cap
// holds after conversion (a low rate grows six-fold on the way to 48 kHz) and, at high rates, before it.
constexpr std::int64_t kMaxDecodedBytes = std::int64_t{256} << 20;
// No audio file has a rate outside these; a header that says 1 Hz is a bomb, not a recording.
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 384000;
constexpr sf_count_t kDecodeChunkFrames = 16384;
constexpr float kMinus3Db = 0.70710678f;

// How much of one source channel goes to the left and to the right output.
struct Feed {
    float left = 0;
    float right = 0;
};

Feed FeedOf(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
        case SF_CHANNEL_MAP_REAR_CENTER:
        case SF_CHANNEL_MAP_TOP_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
        case SF_CHANNEL_MAP_TOP_REAR_CENTER:
            return {kMinus3Db, kMinus3Db};
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return {1, 0};
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return {0, 1};
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return {kMinus3Db, 0};
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return {0, kMinus3Db};
        default:  // the LFE channel, and what has no place on two speakers (ambisonics, unknown)
            return {0, 0};
    }
}

// The usual order of a file that names no positions: L R, then C, LFE, and the surrounds in pairs.
std::vector<int> DefaultLayout(int channels) {
    switch (channels) {
        case 1:
            return {SF_CHANNEL_MAP_MONO};
        case 2:
            return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};
        case 3:
            return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER};
        case 4:
            return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                    SF_CHANNEL_MAP_REAR_RIGHT};
        case 5:
            return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER,
                    SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
        default: {
            std::vector<int> layout = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                                       SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE,
                                       SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
            // 7.1 and beyond: further pairs are side (or back) speakers.
            for (int c = 6; c < channels; ++c)
                layout.push_back(c % 2 == 0 ? SF_CHANNEL_MAP_SIDE_LEFT : SF_CHANNEL_MAP_SIDE_RIGHT);
            layout.resize(static_cast<size_t>(channels));
            return layout;
        }
    }
}

// Sets every NaN or infinite sample to 0; returns how many there were.
std::int64_t ReplaceNonFinite(std::vector<float>& samples) {
    std::int64_t count = 0;
    for (float& sample : samples)
        if (!std::isfinite(sample)) {
            sample = 0;
            ++count;
        }
    return count;
}

}  // namespace

std::vector<float> ResampleStereo(const std::vector<float>& interleaved, int fromRate, int toRate) {
    if (fromRate == toRate || interleaved.empty() || fromRate <= 0 || toRate <= 0) return interleaved;
    const auto inputFrames = static_cast<std::int64_t>(interleaved.size() / kMixChannels);
    // The loop times every pass by frame counts: the length is the source's duration at the new rate,
    // rounded, whatever the filter's own edges do.
    const auto outputFrames =
        static_cast<std::int64_t>(std::llround(static_cast<double>(inputFrames) * toRate / fromRate));
    std::vector<float> output(static_cast<size_t>(outputFrames) * kMixChannels, 0.0f);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    size_t done = 0;
    soxr_error_t error = soxr_oneshot(fromRate, toRate, kMixChannels, interleaved.data(),
                                      static_cast<size_t>(inputFrames), nullptr, output.data(),
                                      static_cast<size_t>(outputFrames), &done, &io, &quality, &runtime);
    if (error) {
        Log::Error(std::string("Resampling failed: ") + error);
        return {};
    }
    // Frames the resampler did not fill (at most one, from rounding) stay silent.
    return output;
}

std::vector<float> ConvertToMixFormat(const std::vector<float>& interleaved, int channels, int sampleRate,
                                      const std::vector<int>& layout) {
    if (channels <= 0) return {};
    std::vector<float> stereo = DownmixToStereo(interleaved, channels, layout);
    if (sampleRate != kMixRate) stereo = ResampleStereo(stereo, sampleRate, kMixRate);
    return stereo;
}

std::vector<float> DownmixToStereo(const std::vector<float>& interleaved, int channels,
                                   const std::vector<int>& layout) {
    if (channels <= 0) return {};
    const auto count = static_cast<size_t>(channels);
    const size_t frames = interleaved.size() / count;
    std::vector<float> stereo(frames * kMixChannels);
    if (channels == 1) {
        // Mono is centred: the same signal on both sides, at its own level.
        for (size_t f = 0; f < frames; ++f) stereo[2 * f] = stereo[2 * f + 1] = interleaved[f];
        return stereo;
    }
    std::vector<int> positions = layout.size() == count ? layout : DefaultLayout(channels);
    std::vector<Feed> feeds;
    for (int position : positions) feeds.push_back(FeedOf(position));
    // Two channels that name no place are left and right.
    if (channels == 2 && feeds[0].left + feeds[0].right + feeds[1].left + feeds[1].right == 0)
        feeds = {{1, 0}, {0, 1}};
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = &interleaved[f * count];
        float left = 0, right = 0;
        for (size_t c = 0; c < count; ++c) {
            left += frame[c] * feeds[c].left;
            right += frame[c] * feeds[c].right;
        }
        stereo[2 * f] = left;
        stereo[2 * f + 1] = right;
    }
    return stereo;
}

namespace {

// Frames the decoded samples may hold at the file's rate: the converted clip must fit the clip cap, and the
// two channels kept must fit the decode cap.
std::int64_t MaxSourceFrames(int sampleRate) {
    std::int64_t byDuration = (kMaxClipFrames * sampleRate + kMixRate - 1) / kMixRate;
    std::int64_t byMemory = kMaxDecodedBytes / static_cast<std::int64_t>(kMixChannels * sizeof(float));
    return std::min(byDuration, byMemory);
}

// How many frames the file can hold at most, when its samples have a fixed size (PCM and float); 0 when
// the format compresses, so its header cannot be taken as a size.
std::int64_t FramesBoundBySize(const SF_INFO& info, std::int64_t fileBytes) {
    int bytes = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            bytes = 1;
            break;
        case SF_FORMAT_PCM_16:
            bytes = 2;
            break;
        case SF_FORMAT_PCM_24:
            bytes = 3;
            break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            bytes = 4;
            break;
        case SF_FORMAT_DOUBLE:
            bytes = 8;
            break;
        default:
            return 0;
    }
    return fileBytes / (static_cast<std::int64_t>(bytes) * info.channels);
}

// The length rules every decode keeps to, and the room to reserve up front.
struct DecodeLimits {
    const std::string& path;
    std::int64_t maxFrames;           // more than this is refused as too long
    std::int64_t budgetSourceFrames;  // more than this is over the caller's budget
    std::int64_t expectedFrames;      // what the header and the file's size promise
};

sf_count_t ReadFrames(SNDFILE* file, float* target, sf_count_t frames) {
    return sf_readf_float(file, target, frames);
}
sf_count_t ReadFrames(SNDFILE* file, std::int16_t* target, sf_count_t frames) {
    return sf_readf_short(file, target, frames);
}

// PCM whose samples fit 16 bits unchanged: libsndfile hands 8-bit samples over shifted up to 16 bits, and
// its float reading of both is the 16-bit value / 32768, so the 16-bit copy loses nothing.
bool KeepsPcm16(const SF_INFO& info) {
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
            return true;
        default:
            return false;
    }
}

// Decodes the whole file into interleaved stereo `pairs` at the file's rate and counts the source frames in
// `frames`. Floats may come from any channel count (mixed down with `layout`, NaN and infinity counted in
// `nonFinite` and silenced); 16-bit samples only from mono, copied to both sides, or plain stereo. Returns
// false, after the error line or with OverBudget in `result`, when the file breaks a length rule.
template <typename Sample>
bool Decode(SNDFILE* file, int channels, bool plainStereo, const DecodeLimits& limits,
            std::vector<Sample>& pairs, std::int64_t& frames, ClipLoadStatus& result,
            const std::vector<int>* layout = nullptr, std::int64_t* nonFinite = nullptr) {
    pairs.reserve(static_cast<size_t>(limits.expectedFrames) * kMixChannels);
    std::vector<Sample> scratch;
    frames = 0;
    for (;;) {
        size_t at = pairs.size();
        auto room = static_cast<sf_count_t>((pairs.capacity() - at) / kMixChannels);
        bool inPlace = plainStereo && room > 0;
        sf_count_t want = inPlace ? std::min(room, kDecodeChunkFrames) : kDecodeChunkFrames;
        Sample* target = nullptr;
        if (inPlace) {
            pairs.resize(at + static_cast<size_t>(want) * kMixChannels);
            target = pairs.data() + at;
        } else {
            scratch.resize(static_cast<size_t>(kDecodeChunkFrames) * static_cast<size_t>(channels));
            target = scratch.data();
        }
        sf_count_t got = ReadFrames(file, target, want);
        if (got <= 0) {
            pairs.resize(at);
            break;
        }
        if (inPlace) {
            pairs.resize(at + static_cast<size_t>(got) * kMixChannels);
        } else if (plainStereo) {
            pairs.insert(pairs.end(), scratch.begin(), scratch.begin() + got * kMixChannels);
        } else if constexpr (std::is_same_v<Sample, float>) {
            scratch.resize(static_cast<size_t>(got) * static_cast<size_t>(channels));
            *nonFinite += ReplaceNonFinite(scratch);
            std::vector<float> stereo = DownmixToStereo(scratch, channels, *layout);
            pairs.insert(pairs.end(), stereo.begin(), stereo.end());
        } else {
            // Mono is centred: the same sample on both sides, at its own level.
            pairs.resize(at + static_cast<size_t>(got) * kMixChannels);
            for (size_t f = 0; f < static_cast<size_t>(got); ++f)
                pairs[at + 2 * f] = pairs[at + 2 * f + 1] = scratch[f];
        }
        frames += got;
        if (frames > limits.maxFrames) {
            Log::Error("Audio file is too long to load: " + limits.path + " (more than " +
                       std::to_string(kMaxClipFrames / kMixRate / 60) + " minutes, or more than " +
                       std::to_string(kMaxDecodedBytes >> 20) + " MiB of samples before conversion)");
            return false;
        }
        if (frames > limits.budgetSourceFrames) {
            result = ClipLoadStatus::OverBudget;
            return false;
        }
    }
    return true;
}

}  // namespace

ClipPtr LoadClip(const std::string& path) { return LoadClip(path, kMaxClipFrames, nullptr); }

ClipPtr LoadClip(const std::string& path, std::int64_t budgetFrames, ClipLoadStatus* status) {
    ClipLoadStatus ignored = ClipLoadStatus::Failed;
    ClipLoadStatus& result = status ? *status : ignored;
    result = ClipLoadStatus::Failed;
    std::string error;
    FileFailure failure = FileFailure::None;
    int fd = OpenRegularFile(path, error, &failure);
    if (fd < 0) {
        Log::Error(failure == FileFailure::NotFound ? "Audio file not found: " + path
                                                    : "Could not read audio file " + path + ": " + error);
        return nullptr;
    }
    struct stat status_ {};
    std::int64_t fileBytes = fstat(fd, &status_) == 0 ? static_cast<std::int64_t>(status_.st_size) : 0;
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    struct Closer {
        SNDFILE* file;
        int fd;
        ~Closer() {
            if (file) sf_close(file);
            close(fd);
        }
    } closer{file, fd};
    if (!file) {
        Log::Error("Could not read audio file " + path + ": " + sf_strerror(nullptr));
        return nullptr;
    }
    if (info.channels <= 0 || info.frames <= 0) {
        Log::Error("Audio file has no audio frames: " + path);
        return nullptr;
    }
    if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate) {
        Log::Error("Audio file " + path + " has a sample rate of " + std::to_string(info.samplerate) +
                   " Hz; only " + std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) +
                   " Hz are taken");
        return nullptr;
    }
    // Where each channel is meant to sound, when the file says so (WAV, CAF and AIFF can).
    std::vector<int> layout(static_cast<size_t>(info.channels), 0);
    if (info.channels > 1 && sf_command(file, SFC_GET_CHANNEL_MAP_INFO, layout.data(),
                                        static_cast<int>(layout.size() * sizeof(int))) != SF_TRUE)
        layout.clear();
    if (std::all_of(layout.begin(), layout.end(), [](int p) { return p == SF_CHANNEL_MAP_INVALID; }))
        layout.clear();

    // Buffers grow with what is decoded. The header's frame count is believed only as far as the file's
    // size can back it, so a short file that claims hours costs nothing.
    const std::int64_t maxFrames = MaxSourceFrames(info.samplerate);
    const std::int64_t budgetSourceFrames =
        std::max<std::int64_t>(0, budgetFrames) * info.samplerate / kMixRate + 1;
    const std::int64_t expected = std::min({static_cast<std::int64_t>(info.frames), maxFrames,
                                            budgetSourceFrames, FramesBoundBySize(info, fileBytes)});
    const DecodeLimits limits{path, maxFrames, budgetSourceFrames, std::max<std::int64_t>(expected, 0)};
    // Two-channel files decode straight into place while the reserved room lasts; anything else (and a
    // file longer than its header said) goes through a scratch chunk and is mixed down to stereo there.
    const bool plainStereo = info.channels == kMixChannels && layout.empty();
    auto name = std::filesystem::path(path).stem().string();

    // A 16- or 8-bit file at the mixer's rate that is mono or plain stereo is kept as its 16-bit samples:
    // nothing has to be computed on them, and they take half the memory of floats.
    if (KeepsPcm16(info) && info.samplerate == kMixRate && (plainStereo || info.channels == 1)) {
        std::vector<std::int16_t> pairs;
        std::int64_t frames = 0;
        if (!Decode(file, info.channels, plainStereo, limits, pairs, frames, result)) return nullptr;
        if (frames == 0) {
            Log::Error("Could not decode audio file " + path + ": " + sf_strerror(file));
            return nullptr;
        }
        if (static_cast<std::int64_t>(pairs.size() / kMixChannels) > budgetFrames) {
            result = ClipLoadStatus::OverBudget;
            return nullptr;
        }
        result = ClipLoadStatus::Loaded;
        return MakePcm16Clip(std::move(name), std::move(pairs));
    }

    std::vector<float> pairs;  // stereo, interleaved, at the file's rate
    std::int64_t frames = 0;
    std::int64_t nonFinite = 0;  // samples that were NaN or infinite, played as silence
    if (!Decode(file, info.channels, plainStereo, limits, pairs, frames, result, &layout, &nonFinite))
        return nullptr;
    if (frames == 0) {
        Log::Error("Could not decode audio file " + path + ": " + sf_strerror(file));
        return nullptr;
    }
    // A NaN would spread through the resampler and the mix; huge values can still add up to infinity.
    nonFinite += ReplaceNonFinite(pairs);
    if (info.samplerate != kMixRate) pairs = ResampleStereo(pairs, info.samplerate, kMixRate);
    if (pairs.empty()) return nullptr;
    nonFinite += ReplaceNonFinite(pairs);
    if (nonFinite > 0)
        Log::Warning("Audio file " + path + " holds " + std::to_string(nonFinite) +
                     " samples that are not numbers (NaN or infinite); they play as silence");
    if (static_cast<std::int64_t>(pairs.size() / kMixChannels) > budgetFrames) {
        result = ClipLoadStatus::OverBudget;
        return nullptr;
    }
    result = ClipLoadStatus::Loaded;
    return MakeClip(std::move(name), std::move(pairs));
}

}  // namespace platform
