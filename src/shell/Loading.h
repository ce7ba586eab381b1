// The loading screen's bar and the start sequence: five seconds after its first frame it asks for the consent
// form, the first interstitial and the banner, and five seconds later takes the loading canvas down.
#pragma once

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/ui/UiSlider.h"

class Loading : public platform::Component {
  public:
    platform::Ref<platform::UiSlider> slide;

    int32_t SecondsCounted() const { return timer; }
    float CurrentTime() const { return currentTime; }

  protected:
    void OnFirstFrame() override;
    void OnFrame() override;

  private:
    platform::Routine Timer();

    int32_t timer = 0;
    float currentTime = 0;
};
