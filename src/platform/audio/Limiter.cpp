#include "platform/audio/Limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioClip.h"

namespace platform {
namespace {
// The gain recovers with a time constant of 80 ms once a peak has passed.
const double kRecovery = 1.0 - std::exp(-1.0 / (0.08 * kMixRate));
}  // namespace

float Limiter::TakeLowestGain() {
    float lowest = lowestGain_;
    lowestGain_ = 1;
    return lowest;
}

// The required gain of frame n is the lowest over frames n - L .. n; averaging that over L frames still
// leaves every delayed frame at or under its own requirement, since each window of the average contains it.
void Limiter::ProcessFrame(float& left, float& right) {
    float peak = std::max(std::abs(left), std::abs(right));
    float required = peak > kCeiling ? kCeiling / peak : 1.0f;

    while (queueSize_ > 0 && queue_[static_cast<size_t>(queueHead_)].frame <= frame_ - kWindow) {
        queueHead_ = (queueHead_ + 1) % kWindow;
        --queueSize_;
    }
    while (queueSize_ > 0 &&
           queue_[static_cast<size_t>((queueHead_ + queueSize_ - 1) % kWindow)].gain >= required)
        --queueSize_;
    queue_[static_cast<size_t>((queueHead_ + queueSize_) % kWindow)] = {frame_, required};
    ++queueSize_;
    double windowMin = queue_[static_cast<size_t>(queueHead_)].gain;
    ++frame_;

    if (windowMin < hold_)
        hold_ = windowMin;
    else if (windowMin == 1.0 && hold_ > 0.99999)
        hold_ = 1.0;
    else
        hold_ += (windowMin - hold_) * kRecovery;

    double& oldest = average_[static_cast<size_t>(averageCursor_)];
    belowOne_ += (hold_ < 1.0) - (oldest < 1.0);
    averageSum_ += hold_ - oldest;
    oldest = hold_;
    averageCursor_ = (averageCursor_ + 1) % kLookAheadFrames;
    float gain = 1.0f;
    if (belowOne_ == 0)
        averageSum_ = kLookAheadFrames;  // no rounding left over from the last peak
    else
        gain = static_cast<float>(averageSum_ / kLookAheadFrames);
    lowestGain_ = std::min(lowestGain_, gain);

    float* delayed = &delay_[static_cast<size_t>(2 * delayCursor_)];
    float outLeft = delayed[0] * gain;
    float outRight = delayed[1] * gain;
    delayed[0] = left;
    delayed[1] = right;
    delayCursor_ = (delayCursor_ + 1) % kLookAheadFrames;
    left = outLeft;
    right = outRight;
}

// At rest and with nothing over the ceiling coming, the limiter is a plain delay line.
void Limiter::PassThrough(float* interleaved, int frames) {
    float held[2 * kLookAheadFrames];
    // Unroll the ring so the oldest frame comes first.
    int tail = kLookAheadFrames - delayCursor_;
    std::memcpy(held, &delay_[static_cast<size_t>(2 * delayCursor_)],
                sizeof(float) * 2 * static_cast<size_t>(tail));
    std::memcpy(held + 2 * tail, delay_.data(), sizeof(float) * 2 * static_cast<size_t>(delayCursor_));
    delayCursor_ = 0;
    if (frames >= kLookAheadFrames) {
        std::memcpy(delay_.data(), interleaved + 2 * (frames - kLookAheadFrames), sizeof(delay_));
        std::memmove(interleaved + 2 * kLookAheadFrames, interleaved,
                     sizeof(float) * 2 * static_cast<size_t>(frames - kLookAheadFrames));
        std::memcpy(interleaved, held, sizeof(held));
    } else {
        int keep = kLookAheadFrames - frames;
        std::memcpy(delay_.data(), held + 2 * frames, sizeof(float) * 2 * static_cast<size_t>(keep));
        std::memcpy(delay_.data() + 2 * keep, interleaved, sizeof(float) * 2 * static_cast<size_t>(frames));
        std::memcpy(interleaved, held, sizeof(float) * 2 * static_cast<size_t>(frames));
    }
    // Every required gain in the window is 1 now: one entry stands for them all.
    frame_ += frames;
    queueHead_ = 0;
    queueSize_ = 1;
    queue_[0] = {frame_ - 1, 1.0f};
}

void Limiter::Process(float* interleaved, int frames) {
    if (frames <= 0) return;
    if (AtRest()) {
        float peak = 0;
        for (int i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::abs(interleaved[i]));
        if (peak <= kCeiling) {
            PassThrough(interleaved, frames);
            return;
        }
    }
    for (int f = 0; f < frames; ++f) ProcessFrame(interleaved[2 * f], interleaved[2 * f + 1]);
}

}  // namespace platform
