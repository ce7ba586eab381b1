// The idle cats' breathing: a gentle squash and sway of the object about its pivot, whose phase is the
// float "offset" (in cycles) of the animation controller on the same object.
#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/KeptComponent.h"
#include "platform/core/Math.h"

namespace platform {

class AnimationController;

class IdleBob : public Component {
  public:
    float periodSeconds = 1.6f;
    float squash = 0.045f;     // fraction of height gained and lost
    float swayDegrees = 3.0f;  // rotation either way, at half the breathing rate
    // When set and it gives a beat count, one breath per beat follows it instead of the frame clock.
    std::function<bool(double& beats)> beatClock;

    // Poses are taken at whole steps of this many a second of the breath's clock (a frame's worth at 60
    // frames a second), so the same poses come back every sway and whatever draws them can keep them drawn.
    static constexpr double kPoseStepsPerSecond = 60;
    // The breath's clock at `timeSeconds` put on those steps.
    static double PoseTime(double timeSeconds, float periodSeconds);
    // The pose at a time and phase, as the per-frame step applies it.
    static void PoseAt(double timeSeconds, float offsetCycles, float periodSeconds, float squash,
                       float swayDegrees, Vec3& scale, float& angleDegrees);

  protected:
    void OnCreated() override;
    void OnFrame() override;

  private:
    Vec3 restScale_{1, 1, 1};
    KeptComponent<AnimationController> controller_;
};

}  // namespace platform
