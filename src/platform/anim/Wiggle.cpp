/*
 * Turns the object by a sine that fades linearly: Start() stamps the time, and OnFrame()
 * multiplies the swing into the current rotation.
 */
#include "platform/anim/Wiggle.h"

#include <cmath>
#include <numbers>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace platform {

void Wiggle::Start() {
    active_ = true;
    startTime_ = GetEngine().Time().time;
}

void Wiggle::OnFrame() {
    if (!active_) return;
    double t = GetEngine().Time().time - startTime_;
    // A zero length ends here too, before it can divide.
    if (t >= seconds || seconds <= 0) {
        active_ = false;
        return;
    }
    // Halfway through, 9 degrees have shrunk to 4.5.
    double fade = 1.0 - t / seconds;
    auto angle = static_cast<float>(degrees * fade * std::sin(2 * std::numbers::pi * swingsPerSecond * t));
    auto& transform = Object().GetTransform();
    transform.localRotation = transform.localRotation * Quat::AxisAngle({0, 0, 1}, angle);
}

}  // namespace platform
