/*
 * Keeps one angle that starts at the condition's target and then closes on it each frame at a
 * limited rate, overwriting the object's whole local rotation.
 */
#include "platform/anim/AngleSwing.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace platform {

void AngleSwing::OnCreated() {
    currentDegrees_ = (condition && condition()) ? onDegrees : offDegrees;
    Object().GetTransform().localRotation = Quat::AxisAngle({0, 0, 1}, currentDegrees_);
}

void AngleSwing::OnFrame() {
    float target = (condition && condition()) ? onDegrees : offDegrees;
    float step = degreesPerSecond * static_cast<float>(GetEngine().Time().deltaTime);
    // Clamping the remaining gap prevents overshoot: at 90 degrees a second, a 0.1 s frame covers
    // at most 9 degrees, so a gap of 4 closes exactly.
    currentDegrees_ += std::clamp(target - currentDegrees_, -step, step);
    Object().GetTransform().localRotation = Quat::AxisAngle({0, 0, 1}, currentDegrees_);
}

}  // namespace platform
