#include "platform/audio/Limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/audio/AudioClip.h"

namespace platform {
namespace {

// Peaks are held 0.7 dB under the ceiling, for what the 4x reading between the samples can miss on bright
// material (noise hats near 24 kHz read up to 0.5 dB low).
constexpr float kTarget = Limiter::kCeiling * 0.92f;
// The recovery's time constant: 15 ms after a short peak, 400 ms after limiting that went on; the slow one
// takes over between 50 and 300 ms of limiting.
const double kFastRecovery = 1.0 - std::exp(-1.0 / (0.015 * kMixRate));
const double kSlowRecovery = 1.0 - std::exp(-1.0 / (0.4 * kMixRate));
constexpr double kShortFrames = 0.05 * kMixRate;
constexpr double kSustainedFrames = 0.25 * kMixRate;

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Kaiser-windowed sinc for the points a quarter, a half and three quarters of the way from frame
// kTaps / 2 - 1 to the next one; each phase passes DC at 1.
constexpr int kTaps = 32;
struct Phases {
    float taps[3][kTaps];
};

const Phases& Interpolator() {
    static const Phases phases = [] {
        Phases p{};
        constexpr double kBeta = 8;
        for (int phase = 0; phase < 3; ++phase) {
            double sum = 0;
            for (int k = 0; k < kTaps; ++k) {
                double d = k - (kTaps / 2 - 1) - (phase + 1) / 4.0;
                double x = d / (kTaps / 2 + 0.5);
                double window = BesselI0(kBeta * std::sqrt(std::max(0.0, 1 - x * x))) / BesselI0(kBeta);
                double sinc = std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
                p.taps[phase][k] = static_cast<float>(sinc * window);
                sum += sinc * window;
            }
            for (float& tap : p.taps[phase]) tap = static_cast<float>(tap / sum);
        }
        return p;
    }();
    return phases;
}

}  // namespace

float Limiter::TakeLowestGain() {
    float lowest = lowestGain_;
    lowestGain_ = 1;
    return lowest;
}

// Frames read side by side, four to a vector of the compiler's (SSE's width, which every x86-64 has): the
// loop over the frames is not vectorised by itself at our optimisation level.
typedef float Quad __attribute__((vector_size(4 * sizeof(float))));

inline Quad LoadQuad(const float* from) {
    Quad quad;
    std::memcpy(&quad, from, sizeof quad);
    return quad;
}

// The largest magnitude among the samples, or `peak` if that is larger. Read sixteen at a time by four
// vectors: the largest is the same in any order, and a NaN is passed over, as std::max passes it.
static float LargestMagnitude(const float* samples, int count, float peak) {
    typedef int QuadBits __attribute__((vector_size(4 * sizeof(int))));
    const QuadBits magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    // Clearing the sign bits is std::abs, four at once.
    auto absolute = [&](const float* from) { return (Quad)((QuadBits)LoadQuad(from) & magnitude); };
    auto larger = [](Quad largest, Quad next) { return largest < next ? next : largest; };
    Quad a = {}, b = {}, c = {}, d = {};
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        a = larger(a, absolute(samples + i));
        b = larger(b, absolute(samples + i + 4));
        c = larger(c, absolute(samples + i + 8));
        d = larger(d, absolute(samples + i + 12));
    }
    a = larger(larger(a, b), larger(c, d));
    for (int lane = 0; lane < 4; ++lane) peak = std::max(peak, a[lane]);
    for (; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// Frame f of the chunk is read from the kTaps frames before it and itself: history and chunk frames
// f + 1 .. f + kTaps of `left_` and `right_`. Each lane sums in the same order as a frame read alone would,
// so the readings do not depend on the grouping.
void Limiter::ReadPeaks(int first, float* peaks) const {
    static_assert(kLanes == 8, "two quads of frames");
    const Phases& phases = Interpolator();
    const float* left = left_.data() + first + 1;
    const float* right = right_.data() + first + 1;
    for (int lane = 0; lane < kLanes; ++lane)
        peaks[lane] = std::max(std::abs(left[lane + kReadDelay - 1]), std::abs(right[lane + kReadDelay - 1]));
    for (const auto& taps : phases.taps) {
        Quad left0 = {}, left1 = {}, right0 = {}, right1 = {};
        for (int k = 0; k < kTaps; ++k) {
            const float tap = taps[k];
            left0 += tap * LoadQuad(left + k);
            left1 += tap * LoadQuad(left + k + 4);
            right0 += tap * LoadQuad(right + k);
            right1 += tap * LoadQuad(right + k + 4);
        }
        for (int lane = 0; lane < 4; ++lane) {
            peaks[lane] = std::max({peaks[lane], std::abs(left0[lane]), std::abs(right0[lane])});
            peaks[lane + 4] = std::max({peaks[lane + 4], std::abs(left1[lane]), std::abs(right1[lane])});
        }
    }
}

float Limiter::RequiredFor(float peak) {
    // A point between two frames is scaled by the gains of both.
    float both = std::max(peak, previousPeak_);
    previousPeak_ = peak;
    return both > kTarget ? kTarget / both : 1.0f;
}

// The held gain of frame n is the lowest required over frames n - kWindow + 1 .. n; averaging it over the
// glide still leaves every delayed frame at or under its own requirement, as each window holds it.
void Limiter::ProcessFrame(float& left, float& right, float required) {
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

    if (windowMin < 1.0) ++engagedFrames_;
    if (windowMin < hold_) {
        hold_ = windowMin;
    } else if (windowMin == 1.0 && hold_ > 0.99999) {
        hold_ = 1.0;
        engagedFrames_ = 0;
    } else {
        double sustained =
            std::clamp((static_cast<double>(engagedFrames_) - kShortFrames) / kSustainedFrames, 0.0, 1.0);
        hold_ += (windowMin - hold_) * (kFastRecovery + (kSlowRecovery - kFastRecovery) * sustained);
    }

    double& oldest = average_[static_cast<size_t>(averageCursor_)];
    belowOne_ += (hold_ < 1.0) - (oldest < 1.0);
    averageSum_ += hold_ - oldest;
    oldest = hold_;
    averageCursor_ = (averageCursor_ + 1) % kGlideFrames;
    float gain = 1.0f;
    if (belowOne_ == 0)
        averageSum_ = kGlideFrames;  // no rounding left over from the last peak
    else
        gain = static_cast<float>(averageSum_ / kGlideFrames);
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

// No point between the samples can be larger than the largest sample around it times this.
float InterpolationBound() {
    static const float bound = [] {
        float largest = 1;
        for (const auto& taps : Interpolator().taps) {
            float sum = 0;
            for (float tap : taps) sum += std::abs(tap);
            largest = std::max(largest, sum);
        }
        return largest;
    }();
    return bound;
}

void Limiter::KeepHistory(const float* interleaved, int frames) {
    int keep = std::max(0, kTaps - frames);
    std::memmove(history_.data(), history_.data() + 2 * (kTaps - keep), sizeof(float) * 2 * keep);
    std::memcpy(history_.data() + 2 * keep, interleaved + 2 * (frames - (kTaps - keep)),
                sizeof(float) * 2 * (kTaps - keep));
}

void Limiter::ProcessChunk(float* interleaved, int frames) {
    // Quiet stretches (the usual case) need no reading between the samples: even the largest sample around
    // cannot make a point over the target.
    const float samplePeak =
        LargestMagnitude(interleaved, 2 * frames, LargestMagnitude(history_.data(), 2 * kTaps, 0.0f));
    if (samplePeak * InterpolationBound() <= kTarget) {
        KeepHistory(interleaved, frames);
        previousPeak_ = 0;
        if (AtRest()) {
            PassThrough(interleaved, frames);
            return;
        }
        for (int f = 0; f < frames; ++f) ProcessFrame(interleaved[2 * f], interleaved[2 * f + 1], 1.0f);
        return;
    }
    // The peaks are read first, so a chunk with nothing over and a limiter at rest is only delayed.
    for (int i = 0; i < kTaps; ++i) {
        left_[static_cast<size_t>(i)] = history_[static_cast<size_t>(2 * i)];
        right_[static_cast<size_t>(i)] = history_[static_cast<size_t>(2 * i + 1)];
    }
    for (int f = 0; f < frames; ++f) {
        left_[static_cast<size_t>(kTaps + f)] = interleaved[2 * f];
        right_[static_cast<size_t>(kTaps + f)] = interleaved[2 * f + 1];
    }
    bool over = false;
    for (int first = 0; first < frames; first += kLanes) {
        float peaks[kLanes];
        ReadPeaks(first, peaks);
        for (int f = first; f < std::min(frames, first + kLanes); ++f) {
            required_[static_cast<size_t>(f)] = RequiredFor(peaks[f - first]);
            over = over || required_[static_cast<size_t>(f)] < 1.0f;
        }
    }
    KeepHistory(interleaved, frames);
    if (!over && AtRest()) {
        PassThrough(interleaved, frames);
        return;
    }
    for (int f = 0; f < frames; ++f)
        ProcessFrame(interleaved[2 * f], interleaved[2 * f + 1], required_[static_cast<size_t>(f)]);
}

void Limiter::Process(float* interleaved, int frames) {
    for (int done = 0; done < frames; done += kChunk)
        ProcessChunk(interleaved + 2 * done, std::min(kChunk, frames - done));
}

}  // namespace platform
