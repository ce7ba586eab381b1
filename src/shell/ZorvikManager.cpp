/*
 * Connects the shell's buttons and ad requests to the ad, audio and platform services.
 * InterstitialTimer counts seconds in timer and reopens interOK; CallInterstitial and CallADLOAD
 * close it again, so the routine and the callers meet in that one flag. Ad calls that need the
 * network ask CheckInternet first. Most collaborators are optional: a null Instance, scene object
 * or service turns the step that needs it into a no-op.
 */
#include "shell/ZorvikManager.h"

#include "ads/AdmobManager.h"
#include "audio/AudioManager.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"
#include "platform/core/InstanceClaim.h"
#include "platform/core/Log.h"
#include "platform/services/AppServices.h"
#include "platform/tween/Tween.h"
#include "shell/PopMessage.h"

namespace Zorvikon::Framework {

platform::Ref<ZorvikManager> ZorvikManager::Instance;

void ZorvikManager::OnCreated() { platform::ClaimInstance(Instance, *this); }

void ZorvikManager::OnFirstFrame() { StartRoutine(InterstitialTimer()); }

// Windows of interstitial_freq + 1 ticks, one second each, the first 6 s after the first frame; one tick
// before a window ends the next interstitial is loaded, and its end allows one again.
platform::Routine ZorvikManager::InterstitialTimer() {
    co_await platform::WaitSeconds(5);
    while (true) {
        co_await platform::WaitSeconds(1);
        ++timer;
        // Equality holds for one tick of a window, so at most one pre-load is requested in each.
        // With interstitial_freq at 60 the request falls on tick 60, and tick 61 resets the count
        // and sets interOK.
        if (timer == interstitial_freq && AdmobManager::Instance &&
            !AdmobManager::Instance->InterstitialIsLoaded() && MayPreloadInterstitial())
            AdmobManager::Instance->RequestInterstitial();
        if (timer > interstitial_freq) {
            timer = 0;
            interOK = true;
        }
    }
}

bool ZorvikManager::MayPreloadInterstitial() const {
    auto* consent = GetEngine().GetServices().Get<platform::ConsentKeeper>();
    // Without a consent keeper the answer is no, so nothing is pre-loaded.
    return consent && consent->AdsPermitted();
}

void ZorvikManager::CallInterstitial() {
    platform::Log::Info("CALL INTERSTITIAL");
    if (DISABLEADS || !interOK) return;
    if (CheckInternet(false) && AdmobManager::Instance) AdmobManager::Instance->ShowInterstitial();
    // Cleared even when the network was down or no ad manager existed: the attempt uses up the
    // allowance until the timer grants the next one.
    interOK = false;
}

void ZorvikManager::CallADLOAD() {
    if (DISABLEADS) return;
    // Returns before interOK is touched, so a call with nothing loaded does not cost the cadence
    // its turn.
    if (!AdmobManager::Instance || !AdmobManager::Instance->InterstitialIsLoaded()) return;
    if (CheckInternet(false)) AdmobManager::Instance->ShowInterstitial();
    interOK = false;
}

void ZorvikManager::ShowBanner() {
    // Switching ads off does not remove a banner already on screen, so the next request to show
    // one takes it down.
    if (DISABLEADS) {
        HideBanner();
        return;
    }
    // Checked before the backdrop is activated, so being offline does not bring up an empty strip.
    if (!CheckInternet(false)) return;
    if (BannerBG) BannerBG->SetActive(true);
    if (AdmobManager::Instance) AdmobManager::Instance->ShowBanner();
}

void ZorvikManager::HideBanner() {
    if (BannerBG) BannerBG->SetActive(false);
    if (AdmobManager::Instance) AdmobManager::Instance->HideBanner();
}

// DISABLEADS is not consulted here: rewarded ads stay available when the other ads are switched
// off.
void ZorvikManager::ShowRewardVideo(int id) {
    if (AdmobManager::Instance) AdmobManager::Instance->ShowRewardBasedVideo(id);
}

bool ZorvikManager::HasVideo() { return AdmobManager::Instance && AdmobManager::Instance->HasVideo(); }

// Starts a fresh window as well as closing the flag, so with interstitial_freq at 60 the timer
// needs 61 more ticks to allow an interstitial.
void ZorvikManager::INTEROFF() {
    interOK = false;
    timer = 0;
}

void ZorvikManager::OpenSettings() {
    // With no audio manager the sound counts as on.
    bool muted = AudioManager::instance && AudioManager::instance->mute;
    if (soundBT)
        if (auto* animator = soundBT->GetComponent<platform::AnimationController>())
            animator->SetBool("on", !muted);
    if (MusicBT)
        if (auto* animator = MusicBT->GetComponent<platform::AnimationController>())
            animator->SetBool("on", music);
}

void ZorvikManager::MoreGamesButtonSwitch() {
    // The old state picks the action. OpenRibbon and CloseRibbon set open themselves too, which
    // keeps the flag right when they are called directly.
    bool wasOpen = open;
    open = !open;
    if (wasOpen)
        CloseRibbon();
    else
        OpenRibbon();
}

void ZorvikManager::OpenRibbon() {
    if (CP_Ribbon)
        if (auto* tween = CP_Ribbon->GetComponent<platform::Tween>()) tween->Restart();
    // Set even without a ribbon or tween, so the switch keeps alternating.
    open = true;
}

void ZorvikManager::CloseRibbon() {
    if (CP_Ribbon)
        if (auto* tween = CP_Ribbon->GetComponent<platform::Tween>()) tween->PlayBackwards();
    open = false;
}

void ZorvikManager::OpenPage(const std::string& address, const char* what) {
    auto* app = GetEngine().GetServices().Get<platform::AppServices>();
    if (address.empty()) {
        platform::Log::Warning(std::string("No address for the ") + what + " in the configuration");
        return;
    }
    if (app) app->OpenAddress(address);
}

void ZorvikManager::InstaLike() { OpenPage(instagramPage, "Instagram page"); }

void ZorvikManager::FBLike() { OpenPage(facebookPage, "Facebook page"); }

void ZorvikManager::PrivacyPolicy() { OpenPage(privacyPage, "privacy policy"); }

void ZorvikManager::ExitApp() {
    if (auto* app = GetEngine().GetServices().Get<platform::AppServices>()) app->Quit();
    GetEngine().RequestQuit();
}

bool ZorvikManager::CheckInternet(bool msg) {
    auto* app = GetEngine().GetServices().Get<platform::AppServices>();
    // Without the app service, reachability is worked out from the machine's network interfaces
    // instead.
    platform::Reachability reachability =
        app ? app->Reachability()
            : platform::AppServices::ReachabilityOf(platform::AppServices::ListInterfaces());
    switch (reachability) {
        case platform::Reachability::ViaLocalNetwork:
        case platform::Reachability::ViaCarrier:
            return true;
        case platform::Reachability::NotReachable:
            break;
    }
    if (msg && PopMessage::Instance) PopMessage::Instance->Show("NO INTERNET AVAILABLE");
    return false;
}

}  // namespace Zorvikon::Framework
