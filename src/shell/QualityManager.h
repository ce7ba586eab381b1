// The quality governor: every TIMER seconds for 40 seconds it lowers the graphics quality one level while the
// counted frame rate stays below MIN_FPS; then it pauses 30 seconds and may raise it one level when the rate
// is above MIN_FPS, and the 70-second cycle starts again. Each level change applies the platform's level and
// this governor's overrides (shadow resolution, anti-aliasing, light shadows, screen resolution).
#pragma once

#include <cstdint>

#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/ui/UiText.h"
#include "shell/Singleton.h"

class QualityManager : public Singleton<QualityManager> {
  public:
    // QUALITY_INDEX, MIN_FPS, TIMER and TOTALTIME are the governor's own state, starting as given.
    int32_t QUALITY_INDEX = 5;
    int32_t MIN_FPS = 30;
    platform::Ref<platform::UiText> qualityUIText;
    int32_t w = 0;
    int32_t h = 0;
    int32_t TIMER = 5;
    int32_t TOTALTIME = 0;

    // Applies QUALITY_INDEX to the graphics settings and shows it.
    void UpdateSettings();
    // Every light casts no shadow from now on.
    void HideShadows();

  protected:
    void OnFirstFrame() override;

  private:
    platform::Routine CheckFrameRate();
    platform::Routine RestartTest();
    // The counter's rate without its fraction, or -1 when there is no counter to ask.
    int MeasuredFps();
    void ShowLevel();

    // Once hidden, shadows stay off at every later level, even where the platform's level would cast them.
    bool shadowsHidden_ = false;
};
