/*
 * Checks Random by exact results for given seeds and steps, and by the limits and spread of long
 * runs of draws. The generators have fixed seeds, so the statistical checks see the same numbers
 * on each run and do not fail by chance. The bounds differ by kind: float ranges include both
 * ends, integer ranges leave out the top, and Value01 leaves out 1.
 */
#include "platform/services/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

namespace platform {
namespace {

// Mixes the three kinds of draw, so a difference in how much state one of them uses shifts all
// that follow. A double holds any int or float exactly, so comparing the lists compares the draws
// themselves.
std::vector<double> MixedDraws(Random& random, int count) {
    std::vector<double> draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(random.Range(-2.5f, 9.0f));
        draws.push_back(random.Range(-1000, 1000));
        draws.push_back(random.Value01());
    }
    return draws;
}

TEST(RandomTest, SameSeedGivesSameSequence) {
    Random first(42), second(42), other(43);
    const auto expected = MixedDraws(first, 500);
    EXPECT_EQ(MixedDraws(second, 500), expected);
    EXPECT_NE(MixedDraws(other, 500), expected);

    // Reseeding mid-stream starts the sequence over.
    other.Seed(42);
    // By now other has made 1500 draws from another seed, and none of that may show after Seed.
    EXPECT_EQ(MixedDraws(other, 500), expected);
}

TEST(RandomTest, FloatRangeIncludesBothEnds) {
    struct Row {
        const char* name;
        float min, max;
    };
    // From -3e38 to 3e38 the span is 6e38, more than a float can hold, so max - min in float would
    // be infinite. The reversed row runs downwards: step 0 gives 5 and the last step -5.
    const Row rows[] = {
        {"unit", 0.0f, 1.0f},      {"inexact bounds", -0.1f, 0.7f},
        {"tiny min", 1e-8f, 1.0f}, {"span overflows float", -3e38f, 3e38f},
        {"reversed", 5.0f, -5.0f}, {"empty", 2.0f, 2.0f},
    };
    Random random(7);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const float low = std::min(row.min, row.max), high = std::max(row.min, row.max);
        // The ends must be exact, not merely close, even for bounds such as -0.1f and 0.7f that
        // have no exact binary form.
        EXPECT_EQ(Random::FloatAtStep(row.min, row.max, 0), row.min);
        EXPECT_EQ(Random::FloatAtStep(row.min, row.max, Random::FloatSteps), row.max);
        for (uint32_t step : {1u, Random::FloatSteps / 2, Random::FloatSteps - 1}) {
            const float value = Random::FloatAtStep(row.min, row.max, step);
            EXPECT_TRUE(value >= low && value <= high) << "step " << step << " gave " << value;
        }
        for (int i = 0; i < 20000; ++i) {
            const float value = random.Range(row.min, row.max);
            ASSERT_TRUE(value >= low && value <= high) << "draw " << i << " gave " << value;
        }
    }
}

TEST(RandomTest, FloatDrawsLieOnTheInclusiveStepGrid) {
    // Every draw of [0, 1] is k / 2^24 with k in 0..2^24, so 0 and 1 themselves are among the outcomes.
    Random random(11);
    double sum = 0;
    for (int i = 0; i < 100000; ++i) {
        // Scaling by a power of two in double loses nothing, so a draw on the grid becomes a whole
        // number: 0.5 becomes 8388608.
        const double scaled = static_cast<double>(random.Range(0.0f, 1.0f)) * Random::FloatSteps;
        ASSERT_EQ(scaled, std::floor(scaled)) << "draw " << i;
        ASSERT_LE(scaled, Random::FloatSteps);
        sum += scaled / Random::FloatSteps;
    }
    // The mean of 100000 even draws strays by about 0.0009, so 0.01 leaves ample room.
    EXPECT_NEAR(sum / 100000, 0.5, 0.01);
}

TEST(RandomTest, IntRangeExcludesItsTop) {
    struct Row {
        const char* name;
        int min, maxExclusive;
    };
    const Row rows[] = {{"two values", 0, 2}, {"negative to positive", -3, 4}, {"single value", 9, 10}};
    Random random(3);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::set<int> seen;
        for (int i = 0; i < 5000; ++i) {
            const int value = random.Range(row.min, row.maxExclusive);
            ASSERT_GE(value, row.min);
            ASSERT_LT(value, row.maxExclusive);
            seen.insert(value);
        }
        // For -3 to 4 the set must hold the seven values -3 to 3.
        EXPECT_EQ(static_cast<int>(seen.size()), row.maxExclusive - row.min) << "every value should come out";
    }
}

TEST(RandomTest, IntRangeEdges) {
    Random random(5);
    EXPECT_EQ(random.Range(5, 5), 5);
    // An empty or reversed range has nothing to pick from and gives its first argument.
    EXPECT_EQ(random.Range(5, 3), 5);
    bool sawNegative = false, sawPositive = false;
    for (int i = 0; i < 1000; ++i) {
        const int value = random.Range(INT_MIN, INT_MAX);
        ASSERT_LT(value, INT_MAX);
        sawNegative |= value < 0;
        sawPositive |= value > 0;
    }
    EXPECT_TRUE(sawNegative && sawPositive) << "the full-width range should not overflow to one side";

    // Three buckets of 30000 draws: an index pick must not favour any of them.
    int counts[3] = {};
    for (int i = 0; i < 30000; ++i) ++counts[random.Range(0, 3)];
    // Chance moves a bucket by about 82, so 500 is some six times that.
    for (int count : counts) EXPECT_NEAR(count, 10000, 500);
}

TEST(RandomTest, Value01IsHalfOpen) {
    Random random(9);
    double low = 1, high = 0;
    for (int i = 0; i < 100000; ++i) {
        const double value = random.Value01();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_LT(low, 0.001);
    EXPECT_GT(high, 0.999);
}

}  // namespace
}  // namespace platform
