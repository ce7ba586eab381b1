#include "platform/audio/MixKernels.h"

#include <algorithm>

// x86-64 builds carry an AVX2/FMA copy of each kernel picked at load time; the baseline copy is SSE2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CATSTAGE_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define CATSTAGE_KERNEL
#endif

namespace platform {
namespace {
// With a trip count known at compile time GCC's -O2 cost model vectorises the inner loop with no scalar peel.
constexpr size_t kChunk = 32;
}  // namespace

CATSTAGE_KERNEL
void MixAdd(float* __restrict out, const float* __restrict in, size_t count, float gain) {
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk) {
        float* __restrict o = out + i;
        const float* __restrict s = in + i;
        for (size_t j = 0; j < kChunk; ++j) o[j] += s[j] * gain;
    }
    for (; i < count; ++i) out[i] += in[i] * gain;
}

float MixAddRamp(float* __restrict out, const float* __restrict in, size_t frames, float startGain,
                 float gainStep) {
    // Ramps last a few milliseconds and are rare, so a plain loop is enough here.
    float gain = startGain;
    for (size_t f = 0; f < frames; ++f) {
        gain += gainStep;
        out[2 * f] += in[2 * f] * gain;
        out[2 * f + 1] += in[2 * f + 1] * gain;
    }
    return gain;
}

CATSTAGE_KERNEL
void Scale(float* buffer, size_t count, float gain) {
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk) {
        float* __restrict b = buffer + i;
        for (size_t j = 0; j < kChunk; ++j) b[j] *= gain;
    }
    for (; i < count; ++i) buffer[i] *= gain;
}

float ScaleRamp(float* buffer, size_t frames, float startGain, float gainStep) {
    float gain = startGain;
    for (size_t f = 0; f < frames; ++f) {
        gain += gainStep;
        buffer[2 * f] *= gain;
        buffer[2 * f + 1] *= gain;
    }
    return gain;
}

CATSTAGE_KERNEL
void ScaleAndClamp(float* buffer, size_t count, float gain) {
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk) {
        float* __restrict b = buffer + i;
        for (size_t j = 0; j < kChunk; ++j) b[j] = std::clamp(b[j] * gain, -1.0f, 1.0f);
    }
    for (; i < count; ++i) buffer[i] = std::clamp(buffer[i] * gain, -1.0f, 1.0f);
}

float ScaleRampAndClamp(float* buffer, size_t frames, float startGain, float gainStep) {
    float gain = startGain;
    for (size_t f = 0; f < frames; ++f) {
        gain += gainStep;
        buffer[2 * f] = std::clamp(buffer[2 * f] * gain, -1.0f, 1.0f);
        buffer[2 * f + 1] = std::clamp(buffer[2 * f + 1] * gain, -1.0f, 1.0f);
    }
    return gain;
}

}  // namespace platform
