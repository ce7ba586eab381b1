// The master bus's look-ahead true-peak limiter on interleaved stereo. The signal is delayed by
// kLookAheadFrames while the gain that keeps it under the ceiling is found ahead of it; peaks are read
// between the samples too (four times oversampled), so what a converter makes of the output stays under the
// ceiling. The gain glides down over the look-ahead, holds through the period of the lowest bass (so a held
// low note is not distorted by a gain that follows its cycles) and then recovers at a pace that follows the
// programme: fast after a short peak (a kick does not pump a held chord), slow after a long stretch of
// limiting. Below the ceiling the gain is exactly 1: the signal passes bit for bit, only delayed.
//
// Audio thread only; the mixer publishes what the main thread reads.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class Limiter {
  public:
    static constexpr int kLookAheadFrames = 64;
    // -1 dBTP: the output stays under it between the samples too.
    static constexpr float kCeiling = 0.8912509f;

    Limiter() { average_.fill(1.0); }
    // Limits `frames` stereo frames in place; what comes out is the input of kLookAheadFrames earlier.
    void Process(float* interleaved, int frames);
    // The lowest gain applied since the last call (1 when none was needed), and starts a new watch.
    float TakeLowestGain();

  private:
    // Oversampled peak reading: kTaps input frames around each point between two samples.
    static constexpr int kTaps = 32;
    static constexpr int kReadDelay = kTaps / 2;  // frames the peak reading lags the newest input
    static constexpr int kGlideFrames = kLookAheadFrames - kReadDelay;
    static constexpr int kHoldFrames = 624;  // 13 ms: longer than half a period of 40 Hz
    static constexpr int kWindow = kGlideFrames + 1 + kHoldFrames;
    static constexpr int kChunk = 1024;
    static constexpr int kLanes = 8;  // frames read side by side
    struct Required {
        std::int64_t frame;
        float gain;
    };

    bool AtRest() const { return hold_ == 1.0 && belowOne_ == 0; }
    // The peaks of frames `first` .. `first` + kLanes - 1 of the chunk in `left_` and `right_` with the
    // points up to the frame after each.
    void ReadPeaks(int first, float* peaks) const;
    // The gain a frame whose reading peaks at `peak` needs, with the frame before it.
    float RequiredFor(float peak);
    // Keeps the newest kTaps input frames, the chunk's last ones, in `history_`.
    void KeepHistory(const float* interleaved, int frames);
    void ProcessChunk(float* interleaved, int frames);
    void ProcessFrame(float& left, float& right, float required);
    void PassThrough(float* interleaved, int frames);

    std::array<float, 2 * kLookAheadFrames> delay_{};  // the frames not yet given out
    int delayCursor_ = 0;
    std::array<float, 2 * kTaps> history_{};  // the newest kTaps input frames, oldest first
    float previousPeak_ = 0;                  // of the stretch between the previous two frames read
    std::array<float, kChunk> required_{};
    // The history followed by a chunk's frames, one channel each (room for a last group of kLanes).
    std::array<float, kTaps + kChunk + kLanes> left_{}, right_{};
    // Ascending minimum of the gains the last kWindow frames require: a monotonic queue in a ring.
    std::array<Required, kWindow> queue_{};
    int queueHead_ = 0;
    int queueSize_ = 0;
    std::int64_t frame_ = 0;
    double hold_ = 1;  // the held minimum with its recovery (double, so it gets all the way back to 1)
    std::int64_t engagedFrames_ = 0;  // how long the peaks have been over, since the gain was last at 1
    // Moving average of `hold_` over the glide, which makes the descent smooth.
    std::array<double, kGlideFrames> average_{};
    int averageCursor_ = 0;
    double averageSum_ = kGlideFrames;
    int belowOne_ = 0;  // entries of `average_` under 1
    float lowestGain_ = 1;
};

}  // namespace platform
