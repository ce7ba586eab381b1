// The ad manager: consent and start-up of the ad network, then the three formats (banner, interstitial,
// rewarded) with their handlers. It loads each format with the unit identifier of the app manager's record,
// shows it when asked and reacts to the network's events; when ads appear is the app manager's business.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdUnits.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"

namespace platform {
class TestAdNetwork;
}

class AdmobManager : public platform::Component {
  public:
    static platform::Ref<AdmobManager> Instance;

    bool enableLoadingScreen = true;
    bool enableBanner = true;
    bool enableRewardedVideos = true;
    bool disableAllAds = false;
    std::string keywords;
    std::shared_ptr<platform::AdStrip> bannerView;
    std::shared_ptr<platform::BreakAd> interstitial;
    std::shared_ptr<platform::PrizeAd> rewardedAd;
    int32_t item = 0;
    std::string ad_unit_banner;
    std::string ad_unit_interstitial;
    std::string ad_unit_rewarded;
    platform::Ref<platform::SceneObject> ADLOAD;
    platform::Ref<platform::SceneObject> loadingScreen;
    std::shared_ptr<platform::ConsentSheet> _consentForm;
    std::vector<std::string> TEST_DEVICE_IDS;

    AdmobManager();

    // Consent and start-up
    void StartUMP();
    void LoadConsentForm();
    void ShowConsentForm();
    // The player's privacy choices: the consent form again, its new answer in force at once (a refusal ends
    // every ad request and takes the banner away; a consent starts the ads as the start-up would).
    void ReviewConsent();

    // Formats
    void RequestBanner();
    void ShowBanner();
    void HideBanner();
    bool InterstitialIsLoaded() const;
    void RequestInterstitial();
    void ShowInterstitial();
    void RequestRewardBasedVideo();
    void ShowRewardBasedVideo(int id);
    bool HasVideo() const;

  protected:
    void OnCreated() override;
    void OnFirstFrame() override;

  private:
    void OnConsentInfoUpdated(std::optional<platform::ConsentFault> error);
    void OnConsentGathered(std::optional<platform::ConsentFault> error);
    void OnLoadConsentForm(std::shared_ptr<platform::ConsentSheet> form,
                           std::optional<platform::ConsentFault> error);
    void OnShowForm(std::optional<platform::ConsentFault> error);
    platform::Routine RequestAds();
    void OnConsentReviewed(std::optional<platform::ConsentFault> error, bool adsWerePermitted);
    // The kept answer is a refusal: no ad may be asked for, whoever asks.
    bool AdsRefused() const;
    void DropAllAds();

    void OnBannerAdLoadFailed(const platform::AdFailure& error);
    void ListenToAdEvents();
    void RegisterEventHandlers(platform::BreakAd& ad);
    void RegisterEventHandlers(platform::PrizeAd& ad);
    platform::Routine AdloadInterstitial();
    platform::Routine InterOpen();
    platform::Routine RewardUser();

    platform::TestAdNetwork* Network() const;
    platform::ConsentKeeper* Consent() const;
    platform::AdQuery MakeRequest() const;
};
