#include "platform/services/Random.h"

#include <algorithm>

namespace platform {

Random::Random() {
    std::random_device device;
    Seed((uint64_t{device()} << 32) ^ device());
}

Random::Random(uint64_t seed) { Seed(seed); }

void Random::Seed(uint64_t seed) { engine_.seed(seed); }

float Random::Range(float min, float max) {
    return FloatAtStep(min, max, static_cast<uint32_t>(Below(uint64_t{FloatSteps} + 1)));
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const auto span = static_cast<uint64_t>(int64_t{maxExclusive} - int64_t{min});
    return static_cast<int>(int64_t{min} + static_cast<int64_t>(Below(span)));
}

double Random::Value01() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

float Random::FloatAtStep(float min, float max, uint32_t step) {
    if (step == 0) return min;
    if (step >= FloatSteps) return max;
    // Double arithmetic keeps max - min finite for the widest float ranges; the clamp absorbs rounding.
    const double t = static_cast<double>(step) / FloatSteps;
    const double value = static_cast<double>(min) + (static_cast<double>(max) - min) * t;
    const auto result = static_cast<float>(value);
    return std::clamp(result, std::min(min, max), std::max(min, max));
}

uint64_t Random::Below(uint64_t bound) {
    // 2^64 mod bound values at the bottom would be drawn once more often than the rest; skip them.
    const uint64_t threshold = (0 - bound) % bound;
    for (;;) {
        const uint64_t draw = engine_();
        if (draw >= threshold) return draw % bound;
    }
}

}  // namespace platform
