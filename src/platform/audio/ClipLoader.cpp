#include "platform/audio/ClipLoader.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>

#include "platform/core/Log.h"
#include "platform/services/FileAccess.h"

namespace platform {
namespace {

// Longer files are refused rather than filling memory: ten minutes is far beyond any song layer. The cap
// holds after conversion (a low rate grows six-fold on the way to 48 kHz) and, at high rates, before it.
constexpr std::int64_t kMaxClipFrames = std::int64_t{10} * 60 * kMixRate;
constexpr std::int64_t kMaxDecodedBytes = std::int64_t{256} << 20;
// No audio file has a rate outside these; a header that says 1 Hz is a bomb, not a recording.
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 384000;
constexpr sf_count_t kDecodeChunkFrames = 16384;
constexpr int kZeroCrossings = 8;  // kernel half-width, in input samples at full bandwidth
constexpr int kTablePhases = 512;  // kernel samples per unit of distance

// Blackman-windowed sinc over [0, kZeroCrossings], sampled kTablePhases times per unit.
const std::vector<float>& SincTable() {
    static const std::vector<float> table = [] {
        std::vector<float> values(kZeroCrossings * kTablePhases + 2);
        for (size_t i = 0; i < values.size(); ++i) {
            double x = static_cast<double>(i) / kTablePhases;
            double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            double t = std::min(1.0, x / kZeroCrossings);
            double window =
                0.42 + 0.5 * std::cos(std::numbers::pi * t) + 0.08 * std::cos(2 * std::numbers::pi * t);
            values[i] = static_cast<float>(sinc * window);
        }
        return values;
    }();
    return table;
}

float Kernel(const std::vector<float>& table, double distance) {
    double position = std::abs(distance) * kTablePhases;
    auto index = static_cast<size_t>(position);
    if (index + 1 >= table.size()) return 0.0f;
    auto fraction = static_cast<float>(position - static_cast<double>(index));
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

}  // namespace

std::vector<float> ResampleChannel(const std::vector<float>& input, int fromRate, int toRate) {
    if (fromRate == toRate || input.empty() || fromRate <= 0 || toRate <= 0) return input;
    const auto& table = SincTable();
    const double step = static_cast<double>(fromRate) / toRate;  // input samples per output sample
    // Going down in rate, the kernel widens so the cut-off falls at the new Nyquist frequency.
    const double cutoff = std::min(1.0, 1.0 / step);
    const double halfWidth = kZeroCrossings / cutoff;
    const auto inputCount = static_cast<std::int64_t>(input.size());
    const auto outputCount =
        static_cast<std::int64_t>(std::llround(static_cast<double>(inputCount) * toRate / fromRate));
    std::vector<float> output(static_cast<size_t>(outputCount));
    for (std::int64_t o = 0; o < outputCount; ++o) {
        double center = static_cast<double>(o) * step;
        auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(center - halfWidth)));
        auto last =
            std::min<std::int64_t>(inputCount - 1, static_cast<std::int64_t>(std::floor(center + halfWidth)));
        float sum = 0.0f;
        float weights = 0.0f;
        for (std::int64_t i = first; i <= last; ++i) {
            float weight = Kernel(table, (static_cast<double>(i) - center) * cutoff);
            sum += input[static_cast<size_t>(i)] * weight;
            weights += weight;
        }
        // Normalising keeps a constant signal constant, the edges of the file included.
        output[static_cast<size_t>(o)] = weights > 1e-6f ? sum / weights : 0.0f;
    }
    return output;
}

std::vector<float> ConvertToMixFormat(const std::vector<float>& interleaved, int channels, int sampleRate) {
    if (channels <= 0) return {};
    size_t frames = interleaved.size() / static_cast<size_t>(channels);
    std::vector<float> left(frames), right(frames);
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = &interleaved[f * static_cast<size_t>(channels)];
        left[f] = frame[0];
        right[f] = channels == 1 ? frame[0] : frame[1];
    }
    if (sampleRate != kMixRate) {
        left = ResampleChannel(left, sampleRate, kMixRate);
        right = ResampleChannel(right, sampleRate, kMixRate);
    }
    std::vector<float> stereo(left.size() * kMixChannels);
    for (size_t f = 0; f < left.size(); ++f) {
        stereo[2 * f] = left[f];
        stereo[2 * f + 1] = right[f];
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

}  // namespace

ClipPtr LoadClip(const std::string& path) {
    std::string error;
    FileFailure failure = FileFailure::None;
    int fd = OpenRegularFile(path, error, &failure);
    if (fd < 0) {
        Log::Error(failure == FileFailure::NotFound ? "Audio file not found: " + path
                                                    : "Could not read audio file " + path + ": " + error);
        return nullptr;
    }
    struct stat status {};
    std::int64_t fileBytes = fstat(fd, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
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

    // Buffers grow with what is decoded. The header's frame count is believed only as far as the file's
    // size can back it, so a short file that claims hours costs nothing.
    const std::int64_t maxFrames = MaxSourceFrames(info.samplerate);
    const std::int64_t expected =
        std::min({static_cast<std::int64_t>(info.frames), maxFrames, FramesBoundBySize(info, fileBytes)});
    std::vector<float> pairs;  // the first two channels (mono twice), interleaved, at the file's rate
    pairs.reserve(static_cast<size_t>(std::max<std::int64_t>(expected, 0)) * kMixChannels);
    // Two-channel files decode straight into place while the reserved room lasts; anything else (and a
    // file longer than its header said) goes through a scratch chunk.
    const bool direct = info.channels == kMixChannels;
    std::vector<float> scratch;
    std::int64_t frames = 0;
    for (;;) {
        size_t at = pairs.size();
        auto room = static_cast<sf_count_t>((pairs.capacity() - at) / kMixChannels);
        bool inPlace = direct && room > 0;
        sf_count_t want = inPlace ? std::min(room, kDecodeChunkFrames) : kDecodeChunkFrames;
        float* target = nullptr;
        if (inPlace) {
            pairs.resize(at + static_cast<size_t>(want) * kMixChannels);
            target = pairs.data() + at;
        } else {
            scratch.resize(static_cast<size_t>(kDecodeChunkFrames) * static_cast<size_t>(info.channels));
            target = scratch.data();
        }
        sf_count_t got = sf_readf_float(file, target, want);
        if (got <= 0) {
            pairs.resize(at);
            break;
        }
        if (inPlace) {
            pairs.resize(at + static_cast<size_t>(got) * kMixChannels);
        } else {
            auto channels = static_cast<size_t>(info.channels);
            pairs.resize(at + static_cast<size_t>(got) * kMixChannels);
            for (size_t f = 0; f < static_cast<size_t>(got); ++f) {
                const float* frame = &scratch[f * channels];
                pairs[at + 2 * f] = frame[0];
                pairs[at + 2 * f + 1] = channels == 1 ? frame[0] : frame[1];
            }
        }
        frames += got;
        if (frames > maxFrames) {
            Log::Error("Audio file is too long to load: " + path + " (more than " +
                       std::to_string(kMaxClipFrames / kMixRate / 60) + " minutes, or more than " +
                       std::to_string(kMaxDecodedBytes >> 20) + " MiB of samples before conversion)");
            return nullptr;
        }
    }
    if (frames == 0) {
        Log::Error("Could not decode audio file " + path + ": " + sf_strerror(file));
        return nullptr;
    }
    auto name = std::filesystem::path(path).stem().string();
    if (info.samplerate == kMixRate) return MakeClip(std::move(name), std::move(pairs));
    return MakeClip(std::move(name), ConvertToMixFormat(pairs, kMixChannels, info.samplerate));
}

}  // namespace platform
