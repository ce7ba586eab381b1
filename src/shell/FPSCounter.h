// The frame-rate counter: the mean of the frames' own rates over intervals of updateInterval seconds, shown
// in theText as a whole number and published in FPS for the quality governor.
#pragma once

#include <cstdint>

#include "platform/core/Ref.h"
#include "platform/ui/UiText.h"
#include "shell/Singleton.h"

class FPSCounter : public Singleton<FPSCounter> {
  public:
    float updateInterval = 0.5f;
    float deltaFps = 0;
    int32_t frames = 0;
    float timeleft = 0;
    platform::Ref<platform::UiText> theText;
    // Mean rate of the last finished interval, frames per real second.
    float FPS = 0;

  protected:
    void OnFirstFrame() override;
    void OnFrame() override;
};
