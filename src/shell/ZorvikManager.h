// The app manager: the hub every framework part reaches through Instance. It holds the configuration record,
// the interstitial cadence state, the ads switch, the display flags, the ribbon state and the shell's scene
// objects, and answers whether the network can be reached. The cadence routine starts on the first frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
    // The maker's pages that InstaLike, FBLike and PrivacyPolicy open (the configuration's "links").
    std::string instagramPage;
    std::string facebookPage;
    std::string privacyPage;

    // Whether the network can be reached now; when it cannot and `msg` is set, says so in a pop-up.
    bool CheckInternet(bool msg);

    // Ads: an interstitial when the cadence allows it, one already loaded whatever the cadence says, the
    // banner with its backdrop, and the rewarded ad.
    void CallInterstitial();
    void CallADLOAD();
    void ShowBanner();
    void HideBanner();
    void ShowRewardVideo(int id);
    bool HasVideo();
    void INTEROFF();

    // Settings, ribbon, pages and quitting.
    void OpenSettings();
    void MoreGamesButtonSwitch();
    void OpenRibbon();
    void CloseRibbon();
    void InstaLike();
    void FBLike();
    void PrivacyPolicy();
    void ExitApp();

  protected:
    void OnCreated() override;
    void OnFirstFrame() override;

  private:
    platform::Routine InterstitialTimer();
    // The cadence's pre-load runs whether or not ads are switched off, but never asks the network for an ad
    // the user has not consented to (consent required and not given, or refused).
    bool MayPreloadInterstitial() const;
    void OpenPage(const std::string& address, const char* what);
};

}  // namespace Zorvikon::Framework
