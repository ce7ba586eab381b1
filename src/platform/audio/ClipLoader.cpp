#include "platform/audio/ClipLoader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>

#include "platform/core/Log.h"

namespace platform {
namespace {

// Longer files are refused rather than filling memory: ten minutes is far beyond any song layer.
constexpr std::int64_t kMaxSourceFrames = std::int64_t{10} * 60 * 192000;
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

ClipPtr LoadClip(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log::Error("Audio file not found: " + path);
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        Log::Error("Could not read audio file " + path + ": " + sf_strerror(nullptr));
        return nullptr;
    }
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{file};
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
        Log::Error("Audio file has no audio frames: " + path);
        return nullptr;
    }
    if (info.frames > kMaxSourceFrames) {
        Log::Error("Audio file is too long to load: " + path);
        return nullptr;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    if (read <= 0) {
        Log::Error("Could not decode audio file " + path + ": " + sf_strerror(file));
        return nullptr;
    }
    interleaved.resize(static_cast<size_t>(read) * static_cast<size_t>(info.channels));
    auto name = std::filesystem::path(path).stem().string();
    return MakeClip(std::move(name), ConvertToMixFormat(interleaved, info.channels, info.samplerate));
}

}  // namespace platform
