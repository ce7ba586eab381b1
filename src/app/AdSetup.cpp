#include "app/AdSetup.h"

#include <string>

#include "app/ConfigFile.h"
#include "app/scene/Ads.h"
#include "app/scene/Privacy.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/input/KeyInput.h"
#include "platform/services/AppServices.h"
#include "platform/services/DataFolder.h"
#include "shell/PopMessage.h"

using platform::Engine;

void InstallAdServices(Engine& engine, const AppOptions& options) {
    auto& services = engine.GetServices();
    const AppConfig* config = services.Get<AppConfig>();
    if (!config) return;
    if (!services.Get<platform::TestAdNetwork>()) {
        const TestAdsConfig& ads = config->testAds;
        platform::TestAdSettings settings;
        settings.fill = {ads.fillBanner, ads.fillInterstitial, ads.fillRewarded};
        settings.loadError = {ads.loadErrorBanner, ads.loadErrorInterstitial, ads.loadErrorRewarded};
        settings.showError = {false, ads.showErrorInterstitial, ads.showErrorRewarded};
        settings.loadDelayMinSeconds = ads.loadDelayMinSeconds;
        settings.loadDelayMaxSeconds = ads.loadDelayMaxSeconds;
        settings.offline = ads.offline;
        settings.rewardCountdownSeconds = ads.rewardCountdownSeconds;
        // Nobody closes an ad in a headless run, so it closes by itself; a window waits for the close
        // control.
        settings.autoCloseSeconds = options.headless ? ads.headlessCloseSeconds : -1;
        // Headless runs count load delays on the game clock so they repeat exactly; a paced (--realtime) run
        // keeps real time, as a window does.
        settings.clock =
            options.headless && !options.realtime ? platform::AdClock::Engine : platform::AdClock::Wall;
        auto& network = platform::TestAdNetwork::Install(engine, settings);
        // A full-screen ad or the consent form takes every key but Escape (which closes an ad), Ctrl+Q and
        // F11 (full screen is the window's), as it takes every press; the hook runs after the frame's keys
        // are in.
        engine.AddFrameHook(platform::FramePhase::Input, [](Engine& e) {
            auto* keys = e.GetServices().Get<platform::KeyInput>();
            auto* ads = e.GetServices().Get<platform::TestAdNetwork>();
            auto* consent = e.GetServices().Get<platform::ConsentKeeper>();
            if (!keys || !((ads && ads->CoverShowing()) || (consent && consent->SheetShowing()))) return;
            keys->DropThisFrame([](const platform::KeyPress& press) {
                bool quit = press.key == platform::Key::Q && press.ctrl;
                return press.key != platform::Key::Escape && press.key != platform::Key::F11 && !quit;
            });
        });
        network.landingPage = [] { PopMessage::ShowOnInstance(kTestAdClickedText); };
        network.deviceOnline = [&engine] {
            auto* app = engine.GetServices().Get<platform::AppServices>();
            return !app || app->Reachability() != platform::Reachability::NotReachable;
        };
    }
    if (!services.Get<platform::ConsentKeeper>()) {
        platform::ConsentSettings settings;
        settings.regionOverride = config->consent.geography == "notEEA" ? platform::ConsentRegion::NotEea
                                                                        : platform::ConsentRegion::Eea;
        settings.headless = options.headless;
        const std::string& answer = config->consent.headlessAnswer;
        settings.headlessAnswer = answer == "consent"  ? platform::ConsentHeadlessAnswer::Consent
                                  : answer == "refuse" ? platform::ConsentHeadlessAnswer::Refuse
                                                       : platform::ConsentHeadlessAnswer::Open;
        const std::string& fault = config->testAds.consentError;
        settings.fault = fault == "update" ? platform::ConsentFaultInjection::Update
                         : fault == "form" ? platform::ConsentFaultInjection::Form
                                           : platform::ConsentFaultInjection::None;
        settings.privacyAddress = config->links.privacyPolicy;
        settings.showPolicy = [&engine] { ShowPrivacyPolicy(engine, true); };
        if (auto* data = services.Get<platform::DataFolder>()) settings.file = data->Path() / "consent.json";
        platform::ConsentKeeper::Install(engine, settings);
    }
}
