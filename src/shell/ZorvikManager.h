// The app manager: the hub every framework part reaches through Instance. It holds the configuration record,
// the interstitial cadence state, the ads switch, the display flags, the ribbon state and the shell's scene
// objects, and answers whether the network can be reached. The cadence routine starts on the first frame.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "shell/ZorvikConfig.h"

namespace Zorvikon::Framework {

class ZorvikManager : public platform::Component {
  public:
    static platform::Ref<ZorvikManager> Instance;

    int32_t timer = 0;
    int32_t interstitial_freq = 60;
    platform::Ref<platform::SceneObject> LoadingCanvas;
    platform::Ref<platform::SceneObject> BannerBG;
    platform::Ref<platform::SceneObject> CP_Ribbon;
    platform::Ref<platform::SceneObject> soundBT;
    platform::Ref<platform::SceneObject> MusicBT;
    // Shared with the configuration it was read into; never copied.
    std::shared_ptr<ZorvikConfig> zorvikConfig;
    bool interOK = true;
    bool music = true;
    bool SHOWFPS = false;
    bool DISABLEADS = false;
    bool open = false;

    // Whether the network can be reached now; when it cannot and `msg` is set, says so in a pop-up.
    bool CheckInternet(bool msg);

  protected:
    void OnCreated() override;
    void OnFirstFrame() override;

  private:
    platform::Routine InterstitialTimer();
};

}  // namespace Zorvikon::Framework
