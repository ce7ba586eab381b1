// The stage's own interstitial timer: asks the app manager for an interstitial every `timer` seconds for as
// long as the app runs, across scene loads; the app manager decides whether one shows.
#pragma once

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"

class GameManager : public platform::Component {
  public:
    static platform::Ref<GameManager> Instance;

    int32_t timer = 10;

  protected:
    void OnCreated() override;

  private:
    platform::Routine CallInter();
};
