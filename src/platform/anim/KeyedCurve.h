// A curve of keyed values: keys at times with values and slopes, joined by cubic Hermite pieces, its end
// values held before the first key and after the last. The default is the straight line from (0, 0) to
// (1, 1).
#pragma once

#include <vector>

namespace platform {

struct CurveKey {
    float time = 0;
    float value = 0;
    float inSlope = 0;   // value per unit of time, arriving at the key
    float outSlope = 0;  // leaving the key
};

class KeyedCurve {
  public:
    KeyedCurve() : KeyedCurve(Line(0, 0, 1, 1)) {}
    // Keys in any order; they are kept sorted by time.
    explicit KeyedCurve(std::vector<CurveKey> keys);
    // A straight line between two keys.
    static KeyedCurve Line(float startTime, float startValue, float endTime, float endValue);

    float ValueAt(float time) const;
    const std::vector<CurveKey>& Keys() const { return keys_; }

  private:
    std::vector<CurveKey> keys_;
};

}  // namespace platform
