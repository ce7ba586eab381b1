// The mixer's inner loops over interleaved stereo floats (and 16-bit sources). Plain functions so the
// benchmark and tests can call them directly; each one is written in fixed-size chunks over restrict pointers
// so the compiler vectorises it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// out[i] += in[i] * gain for `count` floats.
void MixAdd(float* __restrict out, const float* __restrict in, size_t count, float gain);
// Stereo frames with a gain that moves by `gainStep` per frame from `startGain`; returns the gain after the
// last frame.
float MixAddRamp(float* __restrict out, const float* __restrict in, size_t frames, float startGain,
                 float gainStep);
// The same from 16-bit samples, each taken as s / 32768: the sums equal those of the float kernels on the
// floats s / 32768, bit for bit.
void MixAdd(float* __restrict out, const std::int16_t* __restrict in, size_t count, float gain);
float MixAddRamp(float* __restrict out, const std::int16_t* __restrict in, size_t frames, float startGain,
                 float gainStep);
// buffer[i] *= gain for `count` floats.
void Scale(float* buffer, size_t count, float gain);
// The same with a gain moving per stereo frame; returns the gain after the last frame.
float ScaleRamp(float* buffer, size_t frames, float startGain, float gainStep);
// buffer[i] = clamp(buffer[i] * gain, -1, 1) for `count` floats.
void ScaleAndClamp(float* buffer, size_t count, float gain);
// The same with a gain moving per stereo frame; returns the gain after the last frame.
float ScaleRampAndClamp(float* buffer, size_t frames, float startGain, float gainStep);

}  // namespace platform
