// Escape in the scene: closes the open panel or ribbon on top, after the ad network and the consent form.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

// Escape closes what is open on top: a closable ad first (the ad network's own screen handles that), then
// the privacy policy, then the settings panel, then the ribbon.
class EscapeCloser : public platform::Component {
  public:
    platform::Ref<platform::SceneObject> settingsPanel;

  protected:
    void OnFrame() override;
};
