#include "platform/audio/MixKernels.h"

#include <algorithm>

#include "platform/audio/AudioClip.h"

// x86-64 builds carry an AVX2/FMA copy of the hot kernels beside the baseline SSE2 one. The copy is
// picked on first use from what the processor reports, in ordinary code: load-time resolvers would run before
// the runtime of a sanitizer build (ThreadSanitizer's, for one) is ready.
#if defined(__x86_64__) && defined(__GNUC__)
#define CATSTAGE_KERNEL_AVX2 1
#else
#define CATSTAGE_KERNEL_AVX2 0
#endif

namespace platform {
namespace {

// With a trip count known at compile time GCC's -O2 cost model vectorises the inner loop with no scalar peel.
constexpr size_t kChunk = 32;

// The loop bodies, inlined into each copy so each is vectorised for its own instruction set.
[[gnu::always_inline]] inline void MixAddBody(float* __restrict out, const float* __restrict in, size_t count,
                                              float gain) {
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk) {
        float* __restrict o = out + i;
        const float* __restrict s = in + i;
        for (size_t j = 0; j < kChunk; ++j) o[j] += s[j] * gain;
    }
    for (; i < count; ++i) out[i] += in[i] * gain;
}

// The 16-bit source is first made the float the file stands for (exact: a power-of-two scale), then mixed
// exactly as a float source is, so both give the same sums.
[[gnu::always_inline]] inline void MixAddPcm16Body(float* __restrict out, const std::int16_t* __restrict in,
                                                   size_t count, float gain) {
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk) {
        float* __restrict o = out + i;
        const std::int16_t* __restrict s = in + i;
        for (size_t j = 0; j < kChunk; ++j) o[j] += (static_cast<float>(s[j]) * kPcm16Scale) * gain;
    }
    for (; i < count; ++i) out[i] += (static_cast<float>(in[i]) * kPcm16Scale) * gain;
}

[[gnu::always_inline]] inline void ScaleAndClampBody(float* __restrict buffer, size_t count, float gain) {
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk) {
        float* __restrict b = buffer + i;
        for (size_t j = 0; j < kChunk; ++j) b[j] = std::clamp(b[j] * gain, -1.0f, 1.0f);
    }
    for (; i < count; ++i) buffer[i] = std::clamp(buffer[i] * gain, -1.0f, 1.0f);
}

void MixAddBase(float* __restrict out, const float* __restrict in, size_t count, float gain) {
    MixAddBody(out, in, count, gain);
}
void ScaleAndClampBase(float* buffer, size_t count, float gain) { ScaleAndClampBody(buffer, count, gain); }
void MixAddPcm16Base(float* __restrict out, const std::int16_t* __restrict in, size_t count, float gain) {
    MixAddPcm16Body(out, in, count, gain);
}

struct KernelSet {
    void (*mixAdd)(float* __restrict, const float* __restrict, size_t, float);
    void (*scaleAndClamp)(float*, size_t, float);
    void (*mixAddPcm16)(float* __restrict, const std::int16_t* __restrict, size_t, float);
};

#if CATSTAGE_KERNEL_AVX2
[[gnu::target("avx2,fma")]] void MixAddAvx2(float* __restrict out, const float* __restrict in, size_t count,
                                            float gain) {
    MixAddBody(out, in, count, gain);
}
[[gnu::target("avx2,fma")]] void ScaleAndClampAvx2(float* buffer, size_t count, float gain) {
    ScaleAndClampBody(buffer, count, gain);
}
[[gnu::target("avx2,fma")]] void MixAddPcm16Avx2(float* __restrict out, const std::int16_t* __restrict in,
                                                 size_t count, float gain) {
    MixAddPcm16Body(out, in, count, gain);
}
#endif

KernelSet PickKernels() {
#if CATSTAGE_KERNEL_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return {MixAddAvx2, ScaleAndClampAvx2, MixAddPcm16Avx2};
#endif
    return {MixAddBase, ScaleAndClampBase, MixAddPcm16Base};
}

const KernelSet& Kernels() {
    static const KernelSet kernels = PickKernels();
    return kernels;
}

}  // namespace

void MixAdd(float* __restrict out, const float* __restrict in, size_t count, float gain) {
    Kernels().mixAdd(out, in, count, gain);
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

void MixAdd(float* __restrict out, const std::int16_t* __restrict in, size_t count, float gain) {
    Kernels().mixAddPcm16(out, in, count, gain);
}

// Like the float ramp, only ever the baseline copy: a fused multiply-add in one and not the other would round
// the two differently.
float MixAddRamp(float* __restrict out, const std::int16_t* __restrict in, size_t frames, float startGain,
                 float gainStep) {
    float gain = startGain;
    for (size_t f = 0; f < frames; ++f) {
        gain += gainStep;
        out[2 * f] += (static_cast<float>(in[2 * f]) * kPcm16Scale) * gain;
        out[2 * f + 1] += (static_cast<float>(in[2 * f + 1]) * kPcm16Scale) * gain;
    }
    return gain;
}

// The song bus is scaled once per block; the baseline copy is enough for it.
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

void ScaleAndClamp(float* buffer, size_t count, float gain) { Kernels().scaleAndClamp(buffer, count, gain); }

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
