// The stage's keys: 1 to 8 place cat i on the first free position, or send it home when it is on the stage;
// Space clears the stage; M toggles all sound; Ctrl+Q quits.
#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "stage/UIControl.h"

class StageKeys : public platform::Component {
  public:
    platform::Ref<UIControl> control;
    std::function<void()> toggleSound;
    // Told when a number key finds every position taken (the stage shows that it is full).
    std::function<void()> onStageFull;

    // The number key's action for cat `paletteIndex`.
    void PlaceOrSendHome(int paletteIndex);

  protected:
    void OnFrame() override;
};
