// The master limiter on its own: every sample under the ceiling whatever comes in, the signal bit for bit
// (delayed) when it has nothing to do, and the same output whatever the block sizes.
#include "platform/audio/Limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::Limiter;
constexpr int kLead = Limiter::kLookAheadFrames;

std::vector<float> Limited(std::vector<float> signal, int blockFrames) {
    Limiter limiter;
    int frames = static_cast<int>(signal.size() / 2);
    for (int done = 0; done < frames; done += blockFrames)
        limiter.Process(signal.data() + 2 * done, std::min(blockFrames, frames - done));
    return signal;
}

std::vector<float> Sine(int frames, float amplitude, double hz) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f)
        out[2 * f] = out[2 * f + 1] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * f / 48000.0));
    return out;
}

TEST(LimiterTest, NoSampleReachesTheCeilingWhateverComesIn) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    struct Row {
        std::string name;
        std::vector<float> signal;
    };
    std::vector<Row> rows;
    rows.push_back({"loud sine", Sine(24000, 2.5f, 220)});
    std::vector<float> spikes(2 * 24000, 0.0f);
    for (size_t i = 100; i < spikes.size(); i += 997) spikes[i] = 10.0f;  // lone samples, one channel
    rows.push_back({"single-sample spikes", spikes});
    std::vector<float> bursts = Sine(24000, 0.5f, 110);
    for (size_t i = 0; i < bursts.size(); ++i)
        if ((i / 3000) % 2 == 1) bursts[i] += 1.5f * noise(random);
    rows.push_back({"noise bursts over a quiet tone", bursts});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int block : {1, 37, 1024}) {
            SCOPED_TRACE("block of " + std::to_string(block));
            auto out = Limited(row.signal, block);
            float peak = 0;
            for (float s : out) peak = std::max(peak, std::abs(s));
            EXPECT_LE(peak, Limiter::kCeiling * 1.00001f);
            EXPECT_GT(peak, 0.8f * Limiter::kCeiling) << "limited, not silenced";
            EXPECT_EQ(out, Limited(row.signal, 1024)) << "the output does not depend on the block sizes";
        }
    }
}

TEST(LimiterTest, UnderTheCeilingItIsAPlainDelayAndRecoversToItAfterAPeak) {
    auto quiet = Sine(9600, 0.8f, 440);
    auto out = Limited(quiet, 333);
    for (size_t i = 0; i + 2 * kLead < out.size(); ++i)
        ASSERT_EQ(out[i + 2 * kLead], quiet[i]) << "sample " << i;

    // A loud half second, then a quiet stretch: the gain comes back to exactly 1. After half a second of
    // limiting the gain comes back slowly (no pumping), but all the way.
    auto loudThenQuiet = Sine(24000, 3.0f, 440);
    auto tail = Sine(300000, 0.5f, 440);
    loudThenQuiet.insert(loudThenQuiet.end(), tail.begin(), tail.end());
    Limiter limiter;
    auto signal = loudThenQuiet;
    limiter.Process(signal.data(), 324000);
    EXPECT_LT(limiter.TakeLowestGain(), 0.3f);
    for (size_t i = 2 * 300000; i < signal.size(); ++i)
        ASSERT_EQ(signal[i], loudThenQuiet[i - 2 * kLead]) << "sample " << i;
    EXPECT_EQ(limiter.TakeLowestGain(), 1.0f);
}

}  // namespace

namespace {

// The largest value between the samples too, read off a 16-times oversampled copy (windowed sinc, 64 taps a
// side: far finer than the limiter's own reading).
float TruePeak(const std::vector<float>& interleaved, size_t fromFrame) {
    const size_t frames = interleaved.size() / 2;
    float peak = 0;
    for (size_t f = fromFrame + 64; f + 64 < frames; ++f)
        for (int phase = 0; phase < 16; ++phase) {
            double t = static_cast<double>(f) + phase / 16.0;
            for (int c = 0; c < 2; ++c) {
                double sum = 0;
                for (size_t k = f - 63; k <= f + 64; ++k) {
                    double d = t - static_cast<double>(k);
                    double sinc = d == 0 ? 1 : std::sin(M_PI * d) / (M_PI * d);
                    double window = 0.5 + 0.5 * std::cos(M_PI * d / 65);
                    sum += interleaved[2 * k + static_cast<size_t>(c)] * sinc * window;
                }
                peak = std::max(peak, static_cast<float>(std::abs(sum)));
            }
        }
    return peak;
}

TEST(LimiterTest, PeaksBetweenTheSamplesStayUnderTheCeiling) {
    // At 45 degrees a quarter-rate sine's samples read 0.85 of its 1.2 peak: under the ceiling, yet the
    // wave between them is 1.6 dB over it.
    std::vector<float> high(2 * 4800);
    for (int f = 0; f < 4800; ++f)
        high[2 * f] = high[2 * f + 1] = 1.2f * static_cast<float>(std::sin(M_PI / 2 * f + M_PI / 4));
    auto out = Limited(high, 256);
    EXPECT_LE(TruePeak(out, 1200), Limiter::kCeiling);
    EXPECT_GT(TruePeak(out, 1200), 0.9f * Limiter::kCeiling) << "limited, not silenced";
}

TEST(LimiterTest, AHeldBassIsNotDistortedAndAShortPeakDoesNotPumpWhatFollows) {
    // 50 Hz, 2.9 dB over: once limiting, the gain holds still through every cycle.
    auto bass = Sine(48000, Limiter::kCeiling * 1.396f, 50);
    Limiter limiter;
    limiter.Process(bass.data(), 48000);
    float lowest = 1, highest = 0;
    for (size_t f = 24000; f < 48000; f += 1) {
        float expected =
            Limiter::kCeiling * 1.396f * static_cast<float>(std::sin(2 * M_PI * 50 * (f - kLead) / 48000.0));
        if (std::abs(expected) < 0.5f) continue;
        float gain = bass[2 * f] / expected;
        lowest = std::min(lowest, gain);
        highest = std::max(highest, gain);
    }
    EXPECT_LT(highest - lowest, 1e-3f) << "the gain moves within a cycle: the bass is distorted";

    // One 10 ms burst 4 dB over, over a quiet tone: the tone is back to full level 80 ms later.
    auto tone = Sine(24000, 0.3f, 1000);
    auto signal = tone;
    for (size_t i = 2 * 4800; i < 2 * 5280; ++i) signal[i] += 1.1f;
    Limiter second;
    second.Process(signal.data(), 24000);
    for (size_t f = 5280 + 4000 + kLead; f < 24000; ++f)
        ASSERT_NEAR(signal[2 * f], tone[2 * (f - kLead)], 0.3f * 0.012f) << "frame " << f;
}

}  // namespace
