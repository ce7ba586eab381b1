// The debug panel's manager: shows the frame-rate and quality display only when the app manager's SHOWFPS is
// set, lets F3 open and close the debug panel while the display is shown, and offers Reset, which wipes the
// preferences and loads the scene "zorvikon" afresh.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

class DebugManager : public platform::Component {
  public:
    bool FPSEnabled = false;  // kept with the scene's settings; nothing reads it
    platform::Ref<platform::SceneObject> fpsQuality;
    platform::Ref<platform::SceneObject> ToggleObj;  // kept with the scene's settings; nothing reads it
    // The panel with the reset control; F3 toggles it while fpsQuality is shown.
    platform::Ref<platform::SceneObject> debugPanel;

    // Bound to the panel's reset button.
    void Reset();
    void ToggleDebugPanel();

  protected:
    void OnFirstFrame() override;
    void OnFrame() override;
};
