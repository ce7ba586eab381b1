#include "platform/anim/IdleBob.h"

#include <cmath>
#include <numbers>

#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"

namespace platform {

void IdleBob::PoseAt(double timeSeconds, float offsetCycles, float periodSeconds, float squash,
                     float swayDegrees, Vec3& scale, float& angleDegrees) {
    double period = periodSeconds > 0 ? periodSeconds : 1.0;
    double phase = 2.0 * std::numbers::pi * (timeSeconds / period + offsetCycles);
    float breath = static_cast<float>(std::sin(phase));
    scale = {1.0f - squash * 0.5f * breath, 1.0f + squash * breath, 1.0f};
    angleDegrees = swayDegrees * static_cast<float>(std::sin(phase * 0.5));
}

double IdleBob::PoseTime(double timeSeconds, float periodSeconds) {
    double step = std::round(timeSeconds * kPoseStepsPerSecond);
    // The sway takes two breaths to come back; counted within them, the same steps give the very same
    // floats every time round (a growing count would round differently now and then).
    double cycle = 2.0 * static_cast<double>(periodSeconds) * kPoseStepsPerSecond;
    // (A period given as a float is a whole number of steps only to within the float's rounding.)
    if (periodSeconds > 0 && std::fabs(cycle - std::round(cycle)) < 1e-3 && std::round(cycle) >= 1) {
        step = std::fmod(step, std::round(cycle));
        if (step < 0) step += std::round(cycle);
    }
    return step / kPoseStepsPerSecond;
}

void IdleBob::OnCreated() { restScale_ = Object().GetTransform().localScale; }

void IdleBob::OnFrame() {
    auto* controller = controller_.Of(Object());
    float offset = controller ? controller->GetFloat("offset") : 0.0f;
    Vec3 scale;
    float angle = 0;
    double beats = 0;
    double timeSeconds = GetEngine().Time().time;
    if (beatClock && beatClock(beats)) timeSeconds = beats * periodSeconds;
    timeSeconds = PoseTime(timeSeconds, periodSeconds);
    PoseAt(timeSeconds, offset, periodSeconds, squash, swayDegrees, scale, angle);
    auto& transform = Object().GetTransform();
    transform.localScale = Scale(restScale_, scale);
    transform.localRotation = Quat::AxisAngle({0, 0, 1}, angle);
}

}  // namespace platform
