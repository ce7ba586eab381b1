// The master bus's look-ahead peak limiter on interleaved stereo. The signal is delayed by kLookAheadFrames
// while the gain that keeps every sample under the ceiling is found ahead of it; the gain glides down over
// the look-ahead and recovers slowly, so it reaches every peak in time and never clicks. Below the ceiling
// the gain is exactly 1: the signal passes bit for bit, only delayed.
//
// Audio thread only; the mixer publishes what the main thread reads.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class Limiter {
  public:
    static constexpr int kLookAheadFrames = 64;
    // -1 dBFS: every output sample stays well below full scale.
    static constexpr float kCeiling = 0.8912509f;

    Limiter() { average_.fill(1.0f); }
    // Limits `frames` stereo frames in place; what comes out is the input of kLookAheadFrames earlier.
    void Process(float* interleaved, int frames);
    // The lowest gain applied since the last call (1 when none was needed), and starts a new watch.
    float TakeLowestGain();

  private:
    struct Required {
        std::int64_t frame;
        float gain;
    };
    static constexpr int kWindow = kLookAheadFrames + 1;

    bool AtRest() const { return hold_ == 1.0 && belowOne_ == 0; }
    void ProcessFrame(float& left, float& right);
    void PassThrough(float* interleaved, int frames);

    std::array<float, 2 * kLookAheadFrames> delay_{};  // the frames not yet given out
    int delayCursor_ = 0;
    // Ascending minimum of the gains the last kWindow frames require: a monotonic queue in a ring.
    std::array<Required, kWindow> queue_{};
    int queueHead_ = 0;
    int queueSize_ = 0;
    std::int64_t frame_ = 0;
    double hold_ = 1;  // the required minimum with a slow recovery (double, so it gets all the way back to 1)
    // Moving average of `hold_` over the look-ahead, which makes the descent a glide.
    std::array<double, kLookAheadFrames> average_{};
    int averageCursor_ = 0;
    double averageSum_ = kLookAheadFrames;
    int belowOne_ = 0;  // entries of `average_` under 1
    float lowestGain_ = 1;
};

}  // namespace platform
