/*
 * Builds rotations from an axis or Euler angles, turns them back into angles and applies them to
 * vectors. All of it rests on the quaternion product, where the right-hand factor acts first.
 */
#include "platform/core/Math.h"

#include <numbers>

namespace platform {
namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
}  // namespace

// `axis` must have unit length, as it is not normalised here. 90 degrees about Z gives w = z = sin
// 45° ≈ 0.707.
Quat Quat::AxisAngle(Vec3 axis, float degrees) {
    float half = degrees * kDegToRad * 0.5f;
    float s = std::sin(half);
    return {std::cos(half), axis.x * s, axis.y * s, axis.z * s};
}

Quat Quat::FromEulerDegrees(Vec3 degrees) {
    // Z first, then X, then Y: q = qy * qx * qz.
    return AxisAngle({0, 1, 0}, degrees.y) * AxisAngle({1, 0, 0}, degrees.x) *
           AxisAngle({0, 0, 1}, degrees.z);
}

Vec3 Quat::ToEulerDegrees() const {
    // Inverse of FromEulerDegrees for the Y*X*Z order.
    float sinX = 2.0f * (w * x - y * z);
    // Rounding can push the sine just past 1, for which asin would return NaN.
    sinX = std::fmax(-1.0f, std::fmin(1.0f, sinX));
    float ex = std::asin(sinX);
    float ey = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
    float ez = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z));
    return {ex * kRadToDeg, ey * kRadToDeg, ez * kRadToDeg};
}

// Computes q * p * q⁻¹ with the vector as a quaternion of zero w.
Vec3 Quat::Rotate(Vec3 v) const {
    Quat p{0, v.x, v.y, v.z};
    Quat r = (*this) * p * Inverse();
    return {r.x, r.y, r.z};
}

Quat operator*(Quat a, Quat b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

}  // namespace platform
