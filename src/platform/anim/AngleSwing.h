// Turns its object smoothly between two angles about the depth axis, following a condition (the record's
// arm swings onto the record while the music plays and back when it stops).
#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace platform {

class AngleSwing : public Component {
  public:
    std::function<bool()> condition;
    float onDegrees = 0;
    float offDegrees = 0;
    float degreesPerSecond = 90;

    float CurrentDegrees() const { return currentDegrees_; }

  protected:
    void OnCreated() override;
    void OnFrame() override;

  private:
    float currentDegrees_ = 0;
};

}  // namespace platform
