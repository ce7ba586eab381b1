// The shared random generator: one seedable 64-bit Mersenne Twister behind every random draw of a run.
#pragma once

#include <cstdint>
#include <random>

namespace platform {

class Random {
  public:
    // Float draws pick one of FloatSteps + 1 evenly spaced points, so both ends of the range can come out.
    static constexpr uint32_t FloatSteps = 1u << 24;

    // Seeded from the system's entropy source; call Seed for a repeatable run.
    Random();
    explicit Random(uint64_t seed);

    void Seed(uint64_t seed);

    // A value in [min, max], both ends included; the bounds may come in either order.
    float Range(float min, float max);
    // An integer in [min, maxExclusive); returns min when maxExclusive <= min.
    int Range(int min, int maxExclusive);
    // A value in [0, 1), 53 bits of precision.
    double Value01();

    // Maps step (0..FloatSteps) onto [min, max]: step 0 gives min exactly and FloatSteps gives max exactly.
    static float FloatAtStep(float min, float max, uint32_t step);

  private:
    // Unbiased draw in [0, bound) by rejecting the short top slice of the 64-bit output.
    uint64_t Below(uint64_t bound);

    std::mt19937_64 engine_;
};

}  // namespace platform
