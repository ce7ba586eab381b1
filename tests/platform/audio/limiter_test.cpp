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

    // A loud half second, then a quiet one: the gain comes back to exactly 1.
    auto loudThenQuiet = Sine(24000, 3.0f, 440);
    auto tail = Sine(72000, 0.5f, 440);
    loudThenQuiet.insert(loudThenQuiet.end(), tail.begin(), tail.end());
    Limiter limiter;
    auto signal = loudThenQuiet;
    limiter.Process(signal.data(), 96000);
    EXPECT_LT(limiter.TakeLowestGain(), 0.3f);
    for (size_t i = 2 * 90000; i < signal.size(); ++i)
        ASSERT_EQ(signal[i], loudThenQuiet[i - 2 * kLead]) << "sample " << i;
    EXPECT_EQ(limiter.TakeLowestGain(), 1.0f);
}

}  // namespace
