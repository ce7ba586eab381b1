/*
 * Asks for the user's consent, starts the ad network once ads are permitted, then loads, shows and
 * drops the three kinds of ad. Control runs through a chain of callbacks, OnFirstFrame, StartUMP,
 * OnConsentInfoUpdated, OnConsentGathered and RequestAds, and an error or a missing permission
 * ends it. The ads live in three shared pointers, null when none is held; a request that goes
 * ahead empties its pointer before asking for a replacement. ReviewConsent can later re-enter the
 * chain or clear all three. Callbacks that touch the manager hold a Ref and test it first.
 */
#include "ads/AdmobManager.h"

#include "platform/ads/TestAdNetwork.h"
#include "platform/core/Engine.h"
#include "platform/core/InstanceClaim.h"
#include "platform/core/Log.h"
#include "shell/ZorvikManager.h"

using platform::Log;
using platform::Ref;
using Zorvikon::Framework::ZorvikManager;

namespace {

// The app layout is 1080 units wide; the banner spans all of it.
constexpr float kScreenWidthUnits = 1080;

// Falls back to a default-constructed record when there is no manager or it has no config, so
// callers can read a unit identifier without a null check. They copy the field at each request, so
// a changed record counts from the next load.
const ZorvikConfig& Record() {
    static const ZorvikConfig empty;
    auto* manager = ZorvikManager::Instance.Get();
    return manager && manager->zorvikConfig ? *manager->zorvikConfig : empty;
}

// Runs when an interstitial is about to show, again just after it opens, and at each call to show
// a rewarded video. Without a manager it does nothing.
void ResetCadence() {
    if (auto* manager = ZorvikManager::Instance.Get()) {
        manager->timer = 0;
        manager->interOK = false;
    }
}

}  // namespace

Ref<AdmobManager> AdmobManager::Instance;

AdmobManager::AdmobManager() : TEST_DEVICE_IDS{"SIMULATOR", "5C1E7A93D04B68F2A9E3107C4D6B2F85..."} {}

// Looked up afresh at each call and null when the run has no such service: InstallAdServices, for
// one, installs neither the network nor the consent keeper without an AppConfig.
platform::TestAdNetwork* AdmobManager::Network() const {
    return GetEngine().GetServices().Get<platform::TestAdNetwork>();
}

platform::ConsentKeeper* AdmobManager::Consent() const {
    return GetEngine().GetServices().Get<platform::ConsentKeeper>();
}

// Reads keywords at the moment of the request, so a change affects the next load and not an ad
// already held.
platform::AdQuery AdmobManager::MakeRequest() const { return platform::AdQuery{}.AddKeyword(keywords); }

void AdmobManager::OnCreated() {
    platform::ClaimInstance(Instance, *this);
    if (enableLoadingScreen && loadingScreen) loadingScreen->SetActive(true);
}

// With disableAllAds set, the chain stops before the consent query, so neither the consent form
// nor the network's start is reached from here. DISABLEADS passes the decision on to the app
// manager.
void AdmobManager::OnFirstFrame() {
    if (disableAllAds) {
        if (auto* manager = ZorvikManager::Instance.Get()) manager->DISABLEADS = true;
        Log::Info("All ads are disabled.");
        return;
    }
    StartUMP();
}

void AdmobManager::StartUMP() {
    auto* consent = Consent();
    if (!consent) {
        Log::Warning("No consent keeper in this run; ads stay off");
        return;
    }
    platform::ConsentQuery request;
    request.underAgeTag = false;
    request.debugRegion = platform::ConsentRegion::Eea;
    request.testDevices = TEST_DEVICE_IDS;
    Ref<AdmobManager> self(this);
    consent->Refresh(request, [self](std::optional<platform::ConsentFault> error) {
        if (self) self->OnConsentInfoUpdated(error);
    });
}

// An error here ends the start-up with no ads requested. Otherwise two things go on side by side:
// the question to the user, whose outcome leads to OnConsentGathered, and the loading of a
// separate form that is kept for ShowConsentForm.
void AdmobManager::OnConsentInfoUpdated(std::optional<platform::ConsentFault> error) {
    if (error) {
        Log::Error(error->Text());
        return;
    }
    auto* consent = Consent();
    Ref<AdmobManager> self(this);
    consent->AskIfNeeded([self](std::optional<platform::ConsentFault> formError) {
        if (self) self->OnConsentGathered(formError);
    });
    if (consent->FormAvailable()) LoadConsentForm();
}

void AdmobManager::OnConsentGathered(std::optional<platform::ConsentFault> error) {
    if (error) {
        Log::Error(error->Text());
        return;
    }
    // Finishing without an error does not mean the user agreed, so the permission itself decides
    // whether the network starts.
    if (!Consent()->AdsPermitted()) return;
    auto* network = Network();
    if (!network) return;
    Log::Info("Initializing Admob...");
    // Main-thread delivery first: the start's own report must not reach us on the network's worker.
    network->SetMainThreadHandlers(true);
    // The report is only logged; RequestAds below is started without waiting for it.
    network->Start([](const platform::NetworkStartReport&) { Log::Info("Admob Initialized"); });
    network->SetPauseWhileCovered(true);
    StartRoutine(RequestAds());
}

// Spreads the first loads out: the interstitial at once, the rewarded video 2 seconds later, then
// the banner. With rewarded videos off there is no wait and the banner follows the interstitial
// directly. DISABLEADS is read after the wait, so a change made during those 2 seconds still holds
// the banner back.
platform::Routine AdmobManager::RequestAds() {
    RequestInterstitial();
    if (enableRewardedVideos) {
        co_await platform::WaitSeconds(2);
        RequestRewardBasedVideo();
    }
    auto* manager = ZorvikManager::Instance.Get();
    if (enableBanner && !(manager && manager->DISABLEADS)) RequestBanner();
}

void AdmobManager::ReviewConsent() {
    auto* consent = Consent();
    if (!consent) return;
    // Taken before the form opens, because afterwards the keeper gives the new answer and the
    // change could no longer be told.
    bool adsWerePermitted = consent->AdsPermitted();
    Ref<AdmobManager> self(this);
    consent->Review([self, adsWerePermitted](std::optional<platform::ConsentFault> error) {
        if (self) self->OnConsentReviewed(error, adsWerePermitted);
    });
}

// Compares the permission before and after the form. Permitted both times leaves the running ads
// alone; not permitted now drops them, whatever held before. A user who agrees, refuses and agrees
// again goes from false to true with the network already started, so only RequestAds runs; one who
// agrees for the first time goes through OnConsentGathered. An error changes nothing.
void AdmobManager::OnConsentReviewed(std::optional<platform::ConsentFault> error, bool adsWerePermitted) {
    if (error) {
        Log::Error(error->Text());
        return;
    }
    auto* consent = Consent();
    auto* network = Network();
    if (!consent || !network || disableAllAds) return;
    bool permitted = consent->AdsPermitted();
    if (!permitted) {
        if (adsWerePermitted) Log::Info("Consent withdrawn: no more ad requests");
        DropAllAds();
        return;
    }
    if (adsWerePermitted) return;
    if (!network->IsStarted()) {
        OnConsentGathered(std::nullopt);  // the start-up's own step: the network starts, then the first ads
        return;
    }
    StartRoutine(RequestAds());
}

// Without a keeper this is false. The request methods test it before asking, and the interstitial
// and rewarded callbacks test it again when the ad arrives, since the answer may change while a
// load is under way.
bool AdmobManager::AdsRefused() const {
    auto* consent = Consent();
    return consent && consent->Choice() == false;
}

// Emptying the pointers is what makes InterstitialIsLoaded and HasVideo false and turns the show
// methods into no-ops. Loads still under way are not cancelled here; their callbacks dispose of
// the ad if consent has been refused.
void AdmobManager::DropAllAds() {
    if (auto* manager = ZorvikManager::Instance.Get()) manager->HideBanner();
    if (bannerView) {
        bannerView->Dispose();
        bannerView.reset();
    }
    if (interstitial) {
        interstitial->Dispose();
        interstitial.reset();
    }
    if (rewardedAd) {
        rewardedAd->Dispose();
        rewardedAd.reset();
    }
}

void AdmobManager::LoadConsentForm() {
    Ref<AdmobManager> self(this);
    Consent()->PrepareSheet(
        [self](std::shared_ptr<platform::ConsentSheet> form, std::optional<platform::ConsentFault> error) {
            if (self) self->OnLoadConsentForm(std::move(form), error);
        });
}

void AdmobManager::OnLoadConsentForm(std::shared_ptr<platform::ConsentSheet> form,
                                     std::optional<platform::ConsentFault> error) {
    if (error) {
        Log::Error(error->Text());
        return;
    }
    // Reached only without an error, so a failed load leaves an earlier form in place.
    _consentForm = std::move(form);
}

void AdmobManager::ShowConsentForm() {
    auto* consent = Consent();
    // A missing keeper counts as Undetermined, which the check below turns away, so consent is not
    // null from there on.
    platform::ConsentState state = consent ? consent->State() : platform::ConsentState::Undetermined;
    Log::Warning("Showing consent form..." + std::string(platform::ConsentStateName(state)));
    if (state != platform::ConsentState::Needed || !_consentForm) return;
    // The form the start-up asked for may still be waiting for an answer: the user is being asked already,
    // and a second form would only fail. The kept form stays for a later show.
    if (consent->SheetShowing()) return;
    Ref<AdmobManager> self(this);
    _consentForm->Present([self](std::optional<platform::ConsentFault> error) {
        if (self) self->OnShowForm(error);
    });
}

void AdmobManager::OnShowForm(std::optional<platform::ConsentFault> error) {
    if (error) {
        Log::Error(error->Text());
        return;
    }
    // Prepares a fresh form to replace the one just shown, so that a later ShowConsentForm has one
    // to present.
    LoadConsentForm();
}

void AdmobManager::RequestBanner() {
    if (!enableBanner || disableAllAds || AdsRefused()) return;
    auto* network = Network();
    if (!network) return;
    ad_unit_banner = Record().android_BANNER;
    if (bannerView) {
        bannerView->Dispose();
        bannerView.reset();
    }
    bannerView =
        network->CreateStrip(ad_unit_banner, platform::StripSize::AnchoredPortrait(kScreenWidthUnits),
                             platform::StripPlacement::Bottom);
    Ref<AdmobManager> self(this);
    // Attached before Fetch, so a failure reported during that call is heard too.
    bannerView->onFetchFailed.Add([self](const platform::AdFailure& error) {
        if (self) self->OnBannerAdLoadFailed(error);
    });
    platform::AdQuery request = MakeRequest();
    Log::Info("Loading banner ad.");
    bannerView->Fetch(request);
    ListenToAdEvents();
    if (auto* manager = ZorvikManager::Instance.Get(); manager && manager->BannerBG)
        manager->BannerBG->SetActive(true);
}

void AdmobManager::OnBannerAdLoadFailed(const platform::AdFailure& error) {
    Log::Error("Banner view failed to load an ad with error : " + error.Text());
}

// Needs a bannerView; RequestBanner calls it right after creating one.
void AdmobManager::ListenToAdEvents() {
    bannerView->onFilled.Add([] {});
    bannerView->onFetchFailed.Add([](const platform::AdFailure& error) {
        Log::Error("Banner view failed to load an ad with error : " + error.Text());
    });
    bannerView->onRevenue.Add([](const platform::AdRevenue&) {});
    bannerView->onImpression.Add([] {});
    bannerView->onTapped.Add([] {});
    bannerView->onOverlayOpened.Add([] {});
    bannerView->onOverlayClosed.Add([] {});
}

void AdmobManager::ShowBanner() {
    if (bannerView) bannerView->Reveal();
}

// Keeps the ad, so ShowBanner can bring it back without a new request.
void AdmobManager::HideBanner() {
    if (bannerView) bannerView->Conceal();
}

bool AdmobManager::InterstitialIsLoaded() const { return interstitial && interstitial->IsShowable(); }

// The old ad goes before the new one is asked for, so InterstitialIsLoaded is false until the load
// succeeds. After a failure it stays false until someone requests again; there is no retry here.
void AdmobManager::RequestInterstitial() {
    auto* network = Network();
    if (!network || AdsRefused()) return;
    ad_unit_interstitial = Record().android_INTER;
    if (interstitial) {
        interstitial->Dispose();
        interstitial.reset();
    }
    Ref<AdmobManager> self(this);
    network->FetchBreak(
        ad_unit_interstitial, MakeRequest(),
        [self](std::shared_ptr<platform::BreakAd> ad, std::optional<platform::AdFailure> error) {
            if (!self) return;
            if (error || !ad) {
                Log::Error("interstitial ad failed to load an ad with error: " +
                           (error ? error->Text() : std::string()));
                return;
            }
            if (self->AdsRefused()) {  // asked for before the refusal; it is never shown
                ad->Dispose();
                return;
            }
            self->interstitial = ad;
            self->RegisterEventHandlers(*ad);
        });
}

void AdmobManager::ShowInterstitial() {
    if (interstitial && interstitial->IsShowable()) {
        StartRoutine(AdloadInterstitial());
        return;
    }
    Log::Info("Interstitial is not ready yet");
}

// Shows ADLOAD for one second ahead of the ad.
platform::Routine AdmobManager::AdloadInterstitial() {
    ResetCadence();
    if (ADLOAD) ADLOAD->SetActive(true);
    co_await platform::WaitSeconds(1);
    // Tested again because DropAllAds may have emptied the pointer during the wait. ADLOAD is
    // switched off either way.
    if (interstitial) interstitial->Present();
    if (ADLOAD) ADLOAD->SetActive(false);
}

void AdmobManager::RegisterEventHandlers(platform::BreakAd& ad) {
    Ref<AdmobManager> self(this);
    ad.onRevenue.Add([](const platform::AdRevenue&) {});
    ad.onImpression.Add([] {});
    ad.onTapped.Add([] {});
    ad.onOpened.Add([self] {
        if (self) self->StartRoutine(self->InterOpen());
    });
    // An ad that outlived its scene (a debug reset while it was up) leaves the new scene's loading screen be.
    ad.onClosed.Add([self] {
        if (!self) return;
        if (auto* manager = ZorvikManager::Instance.Get(); manager && manager->LoadingCanvas)
            manager->LoadingCanvas->SetActive(false);
    });
    ad.onPresentFailed.Add([](const platform::AdFailure& error) {
        Log::Error("Interstitial ad failed to open full screen content with error : " + error.Text());
    });
}

// Clears the cadence a second time, one frame after the ad opens, so whatever timer and interOK
// took on since AdloadInterstitial reset them is dropped.
platform::Routine AdmobManager::InterOpen() {
    co_await platform::NextFrame();
    ResetCadence();
}

void AdmobManager::RequestRewardBasedVideo() {
    auto* network = Network();
    if (!network || AdsRefused()) return;
    if (rewardedAd) {
        rewardedAd->Dispose();
        rewardedAd.reset();
    }
    ad_unit_rewarded = Record().android_REWARDED;
    Ref<AdmobManager> self(this);
    network->FetchPrize(
        ad_unit_rewarded, MakeRequest(),
        [self](std::shared_ptr<platform::PrizeAd> ad, std::optional<platform::AdFailure> error) {
            if (!self) return;
            if (error || !ad) {
                Log::Error("Rewarded ad failed to load an ad with error: " +
                           (error ? error->Text() : std::string()));
                return;
            }
            if (self->AdsRefused()) {
                ad->Dispose();
                return;
            }
            self->rewardedAd = ad;
            self->RegisterEventHandlers(*ad);
        });
}

// The item and the cadence reset take effect even when no video is ready; only the showing depends
// on the ad.
void AdmobManager::ShowRewardBasedVideo(int id) {
    item = id;
    ResetCadence();
    if (!rewardedAd || !rewardedAd->IsShowable()) return;
    Ref<AdmobManager> self(this);
    rewardedAd->Present([self](const platform::RewardGrant&) {
        if (self) self->StartRoutine(self->RewardUser());
    });
}

platform::Routine AdmobManager::RewardUser() { co_await platform::WaitSeconds(0.1); }

void AdmobManager::RegisterEventHandlers(platform::PrizeAd& ad) {
    Ref<AdmobManager> self(this);
    ad.onRevenue.Add([self](const platform::AdRevenue&) {
        if (self) self->RequestRewardBasedVideo();
    });
    ad.onImpression.Add([] {});
    ad.onTapped.Add([] {});
    ad.onOpened.Add([] {});
    // Closing leads straight to the next load. That request first disposes of what rewardedAd
    // holds, so HasVideo is false until a new video arrives.
    ad.onClosed.Add([self] {
        if (self) self->RequestRewardBasedVideo();
    });
    ad.onPresentFailed.Add([](const platform::AdFailure& error) {
        Log::Error("Rewarded ad failed to open full screen content with error : " + error.Text());
    });
}

bool AdmobManager::HasVideo() const { return rewardedAd && rewardedAd->IsShowable(); }
