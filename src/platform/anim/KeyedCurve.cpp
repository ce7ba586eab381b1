/*
 * Evaluates a curve by finding the two keys around a time and blending their values and slopes,
 * which relies on the constructor having sorted the keys.
 */
#include "platform/anim/KeyedCurve.h"

#include <algorithm>
#include <cmath>

namespace platform {

KeyedCurve::KeyedCurve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
    // The stable sort keeps keys that share a time in the order given, so a pair of them inside
    // the curve makes a jump, and the later one gives the value at that time.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

KeyedCurve KeyedCurve::Line(float startTime, float startValue, float endTime, float endValue) {
    float span = endTime - startTime;
    float slope = span != 0 ? (endValue - startValue) / span : 0;
    return KeyedCurve({{startTime, startValue, slope, slope}, {endTime, endValue, slope, slope}});
}

float KeyedCurve::ValueAt(float time) const {
    if (keys_.empty()) return 0;
    // NaN would fail both end checks below and send the search to end(), which must not be
    // dereferenced.
    if (std::isnan(time)) return keys_.front().value;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                 [](float t, const CurveKey& key) { return t < key.time; });
    const CurveKey& b = *next;
    const CurveKey& a = *(next - 1);
    float span = b.time - a.time;
    if (span <= 0) return b.value;
    float s = (time - a.time) / span;
    float s2 = s * s;
    float s3 = s2 * s;
    // Slopes are per unit of time while s runs from 0 to 1, hence the factor span. For Line(0, 0,
    // 2, 4) at time 1, the terms are 0 + 0.5 + 2 - 0.5 = 2.
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * span * a.outSlope +
           (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * span * b.inSlope;
}

}  // namespace platform
