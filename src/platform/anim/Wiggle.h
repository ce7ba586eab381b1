// A short, fading wiggle about the Z axis, laid over the rotation that another component (created before
// this one) sets each frame; on its own object it leaves the rotation as it found it once done.
#pragma once

#include "platform/core/Component.h"

namespace platform {

class Wiggle : public Component {
  public:
    float degrees = 9;     // the first swing either way
    float seconds = 0.5f;  // until it has faded out
    float swingsPerSecond = 6;

    void Start();
    bool IsWiggling() const { return active_; }

  protected:
    void OnFrame() override;

  private:
    bool active_ = false;
    double startTime_ = 0;
};

}  // namespace platform
