#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/SampleRing.h"

using platform::SampleRing;

// Blocks of uneven sizes go round the ring many times: every sample comes out once, in order, and a write
// that does not fit takes only what fits.
TEST(SampleRingTest, SamplesComeOutInOrderAcrossTheWrapAndAFullRingTakesWhatFits) {
    SampleRing ring(100);  // rounded up to 128
    float next = 0, expected = 0;
    std::vector<float> block(77), out(128);
    for (int round = 0; round < 50; ++round) {
        for (float& sample : block) sample = next++;
        ASSERT_EQ(ring.Write(block.data(), block.size()), block.size());
        size_t read = ring.Read(out.data(), round % 2 ? 77 : 40);
        for (size_t i = 0; i < read; ++i) ASSERT_EQ(out[i], expected++) << "round " << round;
        read = ring.Read(out.data(), out.size());
        for (size_t i = 0; i < read; ++i) ASSERT_EQ(out[i], expected++) << "round " << round;
    }
    EXPECT_EQ(expected, next);

    std::vector<float> big(200, 1.0f);
    EXPECT_EQ(ring.Write(big.data(), big.size()), 128u);
    EXPECT_EQ(ring.Write(big.data(), 1), 0u);
    EXPECT_EQ(ring.Read(out.data(), out.size()), 128u);
    EXPECT_EQ(ring.Read(out.data(), out.size()), 0u);
}
