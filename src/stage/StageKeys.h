// The stage's keys: 1 to 8 place cat i on the first free position, or send it home when it is on the stage;
// Space clears the stage; M toggles all sound; R starts or stops recording the jam; Ctrl+C copies the stage's
// code and Ctrl+V puts up the stage of a code on the clipboard; Ctrl+Q quits.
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
    std::function<void()> toggleRecording;  // R
    std::function<void()> copyStageCode;    // Ctrl+C
    std::function<void()> pasteStageCode;   // Ctrl+V

    // The number key's action for cat `paletteIndex`.
    void PlaceOrSendHome(int paletteIndex);

  protected:
    void OnFrame() override;
};
