// The ad manager: consent and start-up paths, the three formats with their handlers and log lines.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/input/KeyInput.h"
#include "platform/ui/UiButton.h"
#include "support/AdsFixture.h"

using platform::AdFormat;
using platform::ConsentState;

namespace {

// Runs the ad manager frame by frame against a test ad network and a consent keeper, then checks
// load counts, log lines and the state of scene objects. Setup order matters: the ad services are
// installed first, then the manager that owns the cadence (`timer`, `interOK`), then the ad
// manager under test. Consent comes first in the flow: its outcome decides whether the network
// starts, and after that the interstitial, rewarded and banner requests follow. Tests that loop
// over cases reset the engine for each one, so `manager` and `ads` must be made again before they
// are used.
class AdmobManagerTest : public testing_support::AdsFixture {
  protected:
    // A first start in the EEA whose consent form stays up, unanswered, a second into the start-up.
    void StartWithTheFormOpenInTheEea() {
        platform::ConsentSettings consent;
        consent.regionOverride = platform::ConsentRegion::Eea;
        consent.headless = true;
        // Open leaves the form without an answer, so a test can give one through the keeper at the
        // moment it chooses.
        consent.headlessAnswer = platform::ConsentHeadlessAnswer::Open;
        InstallAds(FixedDelay(), consent);
        manager = &MakeManager();
        ads = &MakeAdmob();
        StepSeconds(1);
    }
};

// Loads are counted at half a second and again two seconds later, so a request that comes too
// early fails the zero checks and one that comes too late fails the checks for one.
TEST_F(AdmobManagerTest, StartUpRequestsInterstitialThenRewardedTwoSecondsLaterThenBanner) {
    InstallAds();
    manager = &MakeManager();
    ads = &MakeAdmob();
    ASSERT_EQ(ads->TEST_DEVICE_IDS.size(), 2u);
    EXPECT_EQ(ads->TEST_DEVICE_IDS[0], "SIMULATOR");
    // `regex_match` has to cover the whole string: exactly 32 digits or capitals A to F, then
    // three literal dots.
    EXPECT_TRUE(std::regex_match(ads->TEST_DEVICE_IDS[1], std::regex("[0-9A-F]{32}\\.\\.\\.")));
    StepFrames(1);
    ASSERT_EQ(keeper->RefreshCount(), 1);
    EXPECT_EQ(keeper->LastQuery().debugRegion, platform::ConsentRegion::Eea);
    EXPECT_FALSE(keeper->LastQuery().underAgeTag);
    EXPECT_EQ(keeper->LastQuery().testDevices, ads->TEST_DEVICE_IDS);
    StepSeconds(0.5);
    EXPECT_EQ(timed.TimesOf("Initializing Admob...").size(), 1u);
    EXPECT_TRUE(network->MainThreadHandlers());
    EXPECT_TRUE(network->PausesWhileCovered());
    EXPECT_EQ(Loads(AdFormat::Interstitial), 1);
    EXPECT_EQ(Loads(AdFormat::Rewarded), 0);
    EXPECT_EQ(Loads(AdFormat::Banner), 0);
    // The start is read from the log rather than from the test's own steps, so the banner is
    // measured from the initialisation itself: a start logged at 0.25 s needs a banner line at
    // exactly 2.25 s.
    double startedAt = timed.TimesOf("Initializing Admob...")[0];
    StepSeconds(2);
    EXPECT_EQ(Loads(AdFormat::Rewarded), 1);
    EXPECT_EQ(Loads(AdFormat::Banner), 1);
    EXPECT_EQ(timed.TimesOf("Loading banner ad.").at(0), startedAt + 2);
    EXPECT_EQ(timed.Count("Admob Initialized"), 1);
    EXPECT_TRUE(engine->FindByName("BannerBG")->IsActiveSelf());
    EXPECT_EQ(ads->ad_unit_banner, "unit-banner");
    EXPECT_EQ(ads->ad_unit_interstitial, "unit-inter");
    EXPECT_EQ(ads->ad_unit_rewarded, "unit-rewarded");
    for (const auto& query : network->Queries()) EXPECT_EQ(query.keywords, std::vector<std::string>{"music"});
    StepSeconds(1);
    EXPECT_TRUE(ads->InterstitialIsLoaded());
    EXPECT_TRUE(ads->HasVideo());
}

// Each row stops the start-up at a different point (the update, the form, the answer) and all must
// end alike: no initialisation, no loads and a network that was not started.
TEST_F(AdmobManagerTest, ConsentPathsThatEndTheStartUp) {
    struct Row {
        const char* name;
        platform::ConsentFaultInjection fault;
        platform::ConsentHeadlessAnswer answer;
        std::string errorLine;  // empty: no error line
    };
    const Row rows[] = {
        {"update fails", platform::ConsentFaultInjection::Update, platform::ConsentHeadlessAnswer::Consent,
         "consent error 1: Injected consent update failure."},
        {"form fails", platform::ConsentFaultInjection::Form, platform::ConsentHeadlessAnswer::Consent,
         "consent error 2: Injected consent form failure."},
        {"ads not allowed", platform::ConsentFaultInjection::None, platform::ConsentHeadlessAnswer::Refuse,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        // An answer kept on disk could settle consent before the injected fault is reached, so
        // each row begins without one.
        std::filesystem::remove(dataDir / "consent.json");
        timed.lines.clear();
        platform::ConsentSettings consent;
        consent.regionOverride = platform::ConsentRegion::Eea;
        consent.headless = true;
        consent.headlessAnswer = row.answer;
        consent.fault = row.fault;
        InstallAds(FixedDelay(), consent);
        manager = &MakeManager();
        ads = &MakeAdmob();
        // Four seconds outlast a normal start-up, which has requested all three formats by 2.5 s,
        // so a zero count means the request was dropped and not merely late.
        StepSeconds(4);
        int errors = 0;
        for (const auto& line : timed.lines) errors += line.level == platform::LogLevel::Error;
        if (row.errorLine.empty()) {
            EXPECT_EQ(errors, 0);
        } else {
            // At least one, not exactly one: the row fixes the text of the error, not how often it
            // is written.
            EXPECT_GE(timed.Count(row.errorLine), 1);
        }
        EXPECT_EQ(timed.Count("Initializing Admob..."), 0);
        EXPECT_EQ(Loads(AdFormat::Interstitial) + Loads(AdFormat::Rewarded) + Loads(AdFormat::Banner), 0);
        EXPECT_FALSE(network->IsStarted());
    }
}

// Whatever the consent start-up meets, nothing of the ad network reaches the app off the main thread, the
// start sequence's calls at 5 s and the cadence's pre-load at 8 s included: a load asked for before the
// network has started is refused, and the network starts with its events on the main thread.
TEST_F(AdmobManagerTest, NothingOfTheAdNetworkReachesTheAppOffTheMainThreadWhateverTheStartUpMeets) {
    struct Row {
        const char* name;
        platform::ConsentFaultInjection fault;
        bool keptConsent;     // a "consent" answer kept from an earlier run
        bool networkStarts;   // a kept answer needs no form, so a form fault does not stop the start
        bool preloadRefused;  // ads are permitted, but the network never started
    };
    using Fault = platform::ConsentFaultInjection;
    // Both faults are crossed with an answer that is kept or absent. Only the first row has
    // permission without a started network, so only there are refusals expected: two, against none
    // in the other three.
    const Row rows[] = {
        {"update fails, answer kept", Fault::Update, true, false, true},
        {"update fails, no answer", Fault::Update, false, false, false},
        {"form fails, answer kept", Fault::Form, true, true, false},
        {"form fails, no answer", Fault::Form, false, false, false},
    };
    const std::string refused =
        "interstitial ad failed to load an ad with error: code 7, domain com.zorvikon.testads: The ad "
        "network "
        "has not been started.";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        std::filesystem::remove(dataDir / "consent.json");
        if (row.keptConsent)
            std::ofstream(dataDir / "consent.json") << R"({"state": "GIVEN", "choice": "consent"})";
        // A line could come from the network's worker thread, which is the very case being looked
        // for, so the list is guarded and each entry carries the id of the thread that wrote it.
        std::mutex mutex;
        std::vector<std::pair<std::string, std::thread::id>> lines;
        // The sink refers to `mutex` and `lines` by reference, so the previous sink must be back
        // before this pass of the loop ends. An early return in between, such as a failed ASSERT,
        // would leave the log writing to dead locals.
        auto previous = platform::Log::SetSink([&](platform::LogLevel, std::string_view text) {
            std::lock_guard lock(mutex);
            lines.emplace_back(std::string(text), std::this_thread::get_id());
        });
        platform::TestAdSettings settings = FixedDelay(0.25);
        settings.startDelaySeconds = 0;  // the start's report is due at once
        platform::ConsentSettings consent;
        consent.regionOverride = platform::ConsentRegion::Eea;
        consent.headless = true;
        consent.fault = row.fault;
        InstallAds(settings, consent);
        manager = &MakeManager(3);
        ads = &MakeAdmob();
        StepSeconds(5);
        ads->ShowConsentForm();  // the start sequence
        manager->CallInterstitial();
        manager->ShowBanner();
        // 5 + 7.5 makes 12.5 s in all, just past the pre-load at 12 s, so both refusals have been
        // written by the time they are counted.
        StepSeconds(7.5);
        platform::Log::SetSink(std::move(previous));

        EXPECT_EQ(network->WorkerDeliveries(), 0);
        int refusals = 0;
        for (const auto& [text, thread] : lines) {
            EXPECT_EQ(thread, std::this_thread::get_id()) << text;
            EXPECT_EQ(text.find("started with its events delivered on its worker thread"), std::string::npos);
            // Only a line equal to the whole refusal text adds one; a load that failed for another
            // reason is not counted.
            refusals += text == refused;
        }
        EXPECT_EQ(network->IsStarted(), row.networkStarts);
        if (row.networkStarts) {
            EXPECT_TRUE(network->MainThreadHandlers());
        } else {
            EXPECT_FALSE(ads->interstitial);
        }
        if (row.preloadRefused) {
            EXPECT_EQ(refusals, 2) << "the pre-loads at 8 s and 12 s, each refused with a line";
        } else {
            EXPECT_EQ(refusals, 0);
        }
        // Without permission nothing may even be asked for. The row with refused pre-loads is left
        // out because there the requests are made and turned down.
        if (!row.networkStarts && !row.preloadRefused) {
            EXPECT_EQ(Loads(AdFormat::Interstitial) + Loads(AdFormat::Rewarded) + Loads(AdFormat::Banner), 0);
        }
    }
}

TEST_F(AdmobManagerTest, DisableAllAdsSwitchesEverythingOffButStillShowsTheLoadingScreen) {
    InstallAds();
    manager = &MakeManager();
    // Switched off beforehand, so that finding it active afterwards proves the ad manager switched
    // it on. No frame has been stepped by then, so this happens while the component is being
    // created.
    engine->FindByName("LoadingCanvas")->SetActive(false);
    ads = &MakeAdmob([](AdmobManager& a) { a.disableAllAds = true; });
    EXPECT_TRUE(engine->FindByName("LoadingCanvas")->IsActiveSelf());
    StepSeconds(3);
    EXPECT_EQ(timed.Count("All ads are disabled."), 1);
    // The switch is passed on to the manager that runs the cadence, so it holds for both.
    EXPECT_TRUE(manager->DISABLEADS);
    EXPECT_EQ(keeper->RefreshCount(), 0);
    // A direct request has to be ignored too: it may neither load a banner nor bring up the
    // banner's background.
    ads->RequestBanner();
    EXPECT_EQ(Loads(AdFormat::Banner) + Loads(AdFormat::Interstitial) + Loads(AdFormat::Rewarded), 0);
    EXPECT_FALSE(engine->FindByName("BannerBG")->IsActiveSelf());
}

// Two separate starts. With DISABLEADS set on the manager the full-screen formats still load and
// the banner alone stays away. With rewarded videos off there is no two-second wait, so the banner
// is requested within the first half second, when the normal start-up has none yet.
TEST_F(AdmobManagerTest, SceneDisableAdsKeepsOnlyTheBannerBackAndRewardedOffRequestsTheBannerAtOnce) {
    InstallAds();
    manager = &MakeManager();
    manager->DISABLEADS = true;
    ads = &MakeAdmob();
    StepSeconds(3);
    EXPECT_EQ(Loads(AdFormat::Interstitial), 1);
    EXPECT_EQ(Loads(AdFormat::Rewarded), 1);
    EXPECT_EQ(Loads(AdFormat::Banner), 0);

    ResetEngine();
    InstallAds();
    manager = &MakeManager();
    ads = &MakeAdmob([](AdmobManager& a) { a.enableRewardedVideos = false; });
    StepSeconds(0.5);
    EXPECT_EQ(Loads(AdFormat::Banner), 1);
    EXPECT_EQ(Loads(AdFormat::Rewarded), 0);
}

TEST_F(AdmobManagerTest, KeptConsentFormIsShownWhileRequiredAndReplacedAfterItIsDismissed) {
    StartWithTheFormOpenInTheEea();
    // A second handle on the kept form, compared at the end to tell a replacement from the same
    // form used again. This is not the form on the screen, which the start-up asked for itself.
    auto kept = ads->_consentForm;
    ASSERT_TRUE(kept);
    ASSERT_TRUE(keeper->SheetShowing());  // the form the start-up asked for
    keeper->Answer(false);
    StepSeconds(0.5);
    // A refusal leads to Given as well: the state records that the user has answered, not what the
    // answer was.
    EXPECT_EQ(keeper->State(), ConsentState::Given);

    timed.lines.clear();
    ads->ShowConsentForm();
    EXPECT_EQ(timed.Count("Showing consent form...GIVEN"), 1);
    EXPECT_EQ(timed.lines.at(0).level, platform::LogLevel::Warning);
    EXPECT_FALSE(keeper->SheetShowing()) << "not shown once consent is no longer required";

    keeper->Reset();  // required again, as on a first start
    ASSERT_FALSE(keeper->SheetShowing());
    platform::ConsentQuery query;
    query.debugRegion = platform::ConsentRegion::Eea;
    query.testDevices = {"SIMULATOR"};
    // Reset alone brings up no form. The refresh for the EEA region makes consent required again,
    // and only then does the kept form have a reason to be shown.
    keeper->Refresh(query, nullptr);
    StepSeconds(0.5);
    ads->ShowConsentForm();
    EXPECT_TRUE(keeper->SheetShowing());
    keeper->Answer(true);
    StepSeconds(0.5);
    ASSERT_TRUE(ads->_consentForm);
    EXPECT_NE(ads->_consentForm, kept) << "a fresh form replaces the one shown";
}

TEST_F(AdmobManagerTest, ConsentFormAskedForWhileTheStartUpsFormIsUnansweredShowsNoSecondForm) {
    StartWithTheFormOpenInTheEea();
    ASSERT_TRUE(keeper->SheetShowing());
    ASSERT_TRUE(ads->_consentForm);
    auto kept = ads->_consentForm;
    // Cleared so that the single line expected below accounts for everything logged in the next
    // second, an error about a second form included.
    timed.lines.clear();
    ads->ShowConsentForm();  // as the start sequence does at 5 s
    StepSeconds(1);
    ASSERT_EQ(timed.lines.size(), 1u) << timed.lines.back().text;
    EXPECT_EQ(timed.lines[0].text, "Showing consent form...NEEDED");
    EXPECT_EQ(ads->_consentForm, kept);
    EXPECT_FALSE(kept->WasPresented()) << "the kept form stays ready for a later show";
    // A destroyed object stays in the scene until the end of the frame, so children already marked
    // are left out and only forms that remain are counted.
    int forms = 0;
    for (auto* root : engine->FindByName("Consent Layer")->GetTransform().Children())
        forms += !root->IsMarkedForDestroy();
    EXPECT_EQ(forms, 1);

    keeper->Answer(true);  // the user answers the one form
    StepSeconds(1);
    // The start-up was waiting on this answer all along: it carries on from there, initialises
    // once and requests its first interstitial.
    EXPECT_EQ(timed.Count("Initializing Admob..."), 1);
    EXPECT_EQ(Loads(AdFormat::Interstitial), 1);
}

TEST_F(AdmobManagerTest, FailedBannerLoadWritesItsLineTwiceAndARepeatedRequestReplacesTheBanner) {
    platform::TestAdSettings settings = FixedDelay();
    // The settings are indexed by format: 0 is the banner, and 1 is the interstitial in the show
    // and load failure test below.
    settings.fill[0] = false;
    InstallAds(settings);
    manager = &MakeManager();
    ads = &MakeAdmob([](AdmobManager& a) { a.enableRewardedVideos = false; });
    StepSeconds(1);
    // Two lines for one failed load are the expected behaviour here, so a change that writes the
    // line once fails this test.
    EXPECT_EQ(timed.Count(
                  "Banner view failed to load an ad with error : code 3, domain com.zorvikon.testads: No ad "
                  "to show for this unit."),
              2);
    auto first = ads->bannerView;
    // Switched off by hand, so that the repeated request has to be what brings it back.
    engine->FindByName("BannerBG")->SetActive(false);
    ads->RequestBanner();
    // The manager must dispose of the old view when it replaces it; `first` is kept only to ask
    // about that afterwards.
    EXPECT_TRUE(first->IsDisposed());
    EXPECT_NE(ads->bannerView, first);
    EXPECT_TRUE(engine->FindByName("BannerBG")->IsActiveSelf());

    // With the banner disabled a request changes nothing: the view from before stays in place,
    // undisturbed, and the background stays off.
    ads->enableBanner = false;
    engine->FindByName("BannerBG")->SetActive(false);
    auto second = ads->bannerView;
    ads->RequestBanner();
    EXPECT_EQ(ads->bannerView, second);
    EXPECT_FALSE(engine->FindByName("BannerBG")->IsActiveSelf());
}

TEST_F(AdmobManagerTest, InterstitialShowSequence) {
    StartWithLoadedInterstitial();
    int loadsBefore = Loads(AdFormat::Interstitial);
    // Arbitrary values that differ from the reset state, so that the reset made by the show can be
    // seen.
    manager->timer = 7;
    manager->interOK = true;
    ads->ShowInterstitial();
    EXPECT_EQ(manager->timer, 0);
    EXPECT_FALSE(manager->interOK);
    EXPECT_TRUE(ads->ADLOAD->IsActiveSelf());
    // One frame short of a second, the ADLOAD notice is still up and no ad covers the stage. The
    // next frame completes the second and swaps the one for the other.
    StepSeconds(1 - kStepSeconds);
    EXPECT_TRUE(ads->ADLOAD->IsActiveSelf());
    EXPECT_FALSE(network->CoverShowing());
    StepFrames(1);
    EXPECT_FALSE(ads->ADLOAD->IsActiveSelf());
    EXPECT_TRUE(network->CoverShowing());
    // Set again because the cadence is reset a second time, after the opened event. That reset
    // runs one frame after the event, so the first frame still reads 3 and the second reads 0.
    manager->timer = 3;
    manager->interOK = true;
    StepFrames(1);  // the opened event arrives
    EXPECT_EQ(manager->timer, 3);
    StepFrames(1);  // one frame later the cadence starts again
    EXPECT_EQ(manager->timer, 0);
    EXPECT_FALSE(manager->interOK);
    EXPECT_TRUE(engine->FindByName("LoadingCanvas")->IsActiveSelf());
    // 6 * 64 is 384 frames, six seconds at 64 frames a second, which leaves a second to spare
    // after the ad closes.
    StepFrames(6 * 64);  // closes by itself after 5 s
    EXPECT_FALSE(network->CoverShowing());
    EXPECT_FALSE(engine->FindByName("LoadingCanvas")->IsActiveSelf());
    EXPECT_EQ(Loads(AdFormat::Interstitial), loadsBefore) << "closing does not reload";
    EXPECT_FALSE(ads->InterstitialIsLoaded());

    timed.lines.clear();
    manager->timer = 5;
    // With no ad ready the show stops before it touches the cadence: `timer` keeps its 5 and the
    // ADLOAD notice does not flash up. The rewarded show differs, as it resets the cadence even
    // without an ad.
    ads->ShowInterstitial();
    EXPECT_EQ(timed.Count("Interstitial is not ready yet"), 1);
    EXPECT_EQ(manager->timer, 5);
    EXPECT_FALSE(ads->ADLOAD->IsActiveSelf());
}

TEST_F(AdmobManagerTest, InterstitialLoadAndShowFailuresAreLogged) {
    platform::TestAdSettings settings = FixedDelay();
    settings.showError[1] = true;
    InstallAds(settings);
    manager = &MakeManager();
    ads = &MakeAdmob([](AdmobManager& a) { a.enableRewardedVideos = false; });
    StepUntil([this] { return ads->InterstitialIsLoaded(); }, 200);
    ads->ShowInterstitial();
    // The show waits one second behind the ADLOAD notice; the extra quarter leaves time for the
    // failure to be reported.
    StepSeconds(1.25);
    EXPECT_EQ(timed.Count("Interstitial ad failed to open full screen content with error : code 6, domain "
                          "com.zorvikon.testads: Injected show failure."),
              1);
    // The running network takes the changed settings through SetSettings; changing this local copy
    // alone would have no effect on it.
    settings.loadError[1] = true;
    network->SetSettings(settings);
    ads->RequestInterstitial();
    // The old handle is dropped as soon as the request is made, before any result arrives, so a
    // spent ad cannot be shown while its successor loads.
    EXPECT_FALSE(ads->interstitial);
    StepSeconds(1);
    EXPECT_EQ(
        timed.Count("interstitial ad failed to load an ad with error: code 0, domain com.zorvikon.testads: "
                    "Injected load failure."),
        1);
    EXPECT_FALSE(ads->interstitial);
}

TEST_F(AdmobManagerTest, RewardedAdIsReloadedWhenPaidAndWhenClosedAndTheRewardStartsItsRoutine) {
    InstallAds();
    manager = &MakeManager();
    ads = &MakeAdmob();
    StepUntil([this] { return ads->HasVideo(); }, 400);
    // The counts below are relative to this one. If the start-up has made one rewarded load, they
    // run 1, then 2 once the reward is paid and 3 once the ad is closed.
    int loads = Loads(AdFormat::Rewarded);
    manager->timer = 9;
    manager->interOK = true;
    ads->ShowRewardBasedVideo(3);
    EXPECT_EQ(ads->item, 3);
    EXPECT_EQ(manager->timer, 0);
    EXPECT_FALSE(manager->interOK);
    StepFrames(2);
    EXPECT_EQ(Loads(AdFormat::Rewarded), loads + 1) << "reloaded when paid";
    EXPECT_TRUE(network->CoverShowing()) << "the ad on the screen stays up";
    StepFrames(6 * 64);
    EXPECT_FALSE(network->CoverShowing());
    EXPECT_EQ(Loads(AdFormat::Rewarded), loads + 2) << "reloaded when closed";

    // No ready ad: the id and the cadence reset, and nothing else.
    ads->rewardedAd.reset();
    manager->timer = 4;
    manager->interOK = true;
    ads->ShowRewardBasedVideo(7);
    EXPECT_EQ(ads->item, 7);
    EXPECT_EQ(manager->timer, 0);
    EXPECT_FALSE(manager->interOK);
    EXPECT_FALSE(network->CoverShowing());
}

// Every way a full-screen ad leaves the screen (its X, Escape, closing by itself), for both formats, after
// whatever became of the manager's handle on it while it was up: left as the formats leave it (a rewarded
// ad's paid event has replaced it already), replaced by a new load, or gone with the manager itself.
TEST_F(AdmobManagerTest, AShownAdClosesSafelyWhateverBecameOfTheManagersHandleOnIt) {
    // Two formats, three ways to close and three fates of the handle make 18 runs, each on a fresh
    // engine and each named by its trace.
    enum class Close { X, Escape, ByItself };
    enum class Handle { AsLeft, Replaced, ManagerGone };
    const char* closeNames[] = {"X", "Escape", "by itself"};
    const char* handleNames[] = {"as left", "replaced", "manager gone"};
    for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded})
        for (Close close : {Close::X, Close::Escape, Close::ByItself})
            for (Handle handle : {Handle::AsLeft, Handle::Replaced, Handle::ManagerGone}) {
                bool rewarded = format == AdFormat::Rewarded;
                SCOPED_TRACE(std::string(rewarded ? "rewarded, " : "interstitial, ") +
                             closeNames[static_cast<int>(close)] + ", " +
                             handleNames[static_cast<int>(handle)]);
                ResetEngine();
                // The key service belongs to the engine, so every reset engine needs it installed
                // again before Escape can be pressed.
                platform::InstallKeyInput(*engine);
                platform::TestAdSettings settings = FixedDelay(0.25);
                // Closing by itself is on only in the case that tests it. In the others it would
                // compete with the tap or the key and could hide a control that does nothing.
                settings.autoCloseSeconds = close == Close::ByItself ? 3 : -1;
                settings.rewardCountdownSeconds = 1;
                InstallAds(settings);
                manager = &MakeManager();
                ads = &MakeAdmob();
                ASSERT_TRUE(
                    StepUntil([this] { return ads->InterstitialIsLoaded() && ads->HasVideo(); }, 400));
                if (rewarded)
                    ads->ShowRewardBasedVideo(1);
                else
                    ads->ShowInterstitial();
                ASSERT_TRUE(StepUntil([this] { return network->CoverShowing(); }, 200));
                StepFrames(2);  // opened and paid arrive
                // Weak, so that the test does not keep the ad alive: whether it has expired after
                // closing shows if the manager or the network still holds it.
                std::weak_ptr<platform::CoverAd> shown = network->CurrentCover();
                if (handle == Handle::Replaced) {
                    rewarded ? ads->RequestRewardBasedVideo() : ads->RequestInterstitial();
                } else if (handle == Handle::ManagerGone) {
                    // The manager goes while its ad is on the screen, so the close has to work
                    // with nobody left to tell. `ads` is cleared at once because it would
                    // otherwise point at a destroyed component.
                    engine->Destroy(ads->Object());
                    ads = nullptr;
                }
                // Taken after the handle was dealt with, so that the request made for a
                // replacement is not mistaken for the reload on closing.
                int loads = Loads(format);
                StepFrames(80);  // past the reward's countdown, on the unscaled clock
                ASSERT_TRUE(network->CoverShowing());
                auto* view = engine->FindByName(rewarded ? "Test Rewarded" : "Test Interstitial");
                ASSERT_NE(view, nullptr);
                switch (close) {
                    case Close::X:
                        ASSERT_TRUE(view->FindChild("Close")->IsActiveSelf());
                        view->FindChild("Close")->GetComponent<platform::UiButton>()->Click();
                        break;
                    case Close::Escape:
                        engine->GetServices().Get<platform::KeyInput>()->Press(platform::Key::Escape);
                        break;
                    case Close::ByItself:
                        // With the 2 and 80 frames before, this makes 210 since the ad was found
                        // on the screen, past the 192 that 3 s take at 64 frames a second. At 82
                        // frames, checked above, it had to be up still.
                        StepFrames(2 * 64);
                        break;
                }
                StepFrames(3);
                EXPECT_FALSE(network->CoverShowing());
                EXPECT_EQ(engine->FindByName(rewarded ? "Test Rewarded" : "Test Interstitial"), nullptr);
                EXPECT_EQ(engine->Time().timeScale, 1.0) << "the game clock runs again";
                // The one case left out is an interstitial whose handle was not touched: closing
                // does not reload that format, so the manager goes on holding the spent ad. In
                // every other case the handle was replaced or went with the manager.
                if (handle != Handle::AsLeft || rewarded) {
                    EXPECT_TRUE(shown.expired()) << "nothing holds the closed ad any more";
                }
                bool managerAlive = handle != Handle::ManagerGone;
                if (rewarded) {
                    // The reload on closing is the manager's work, so the count stays the same
                    // once the manager is gone.
                    EXPECT_EQ(Loads(format), loads + (managerAlive ? 1 : 0)) << "reloaded when closed";
                } else {
                    EXPECT_EQ(engine->FindByName("LoadingCanvas")->IsActiveSelf(), !managerAlive)
                        << "only the manager that showed it hides the loading canvas";
                }
            }
}

// Consent withdrawn through the review while ads are loading: what was in flight is never kept, and no
// request of any kind (the cadence's, a rewarded replacement, a banner) reaches the network afterwards.
TEST_F(AdmobManagerTest, AReviewedRefusalDropsTheAdsAndAdsInFlightAndRefusesEveryRequest) {
    StartWithLoadedInterstitial();
    StepSeconds(3);  // the rewarded ad and the banner
    ASSERT_TRUE(ads->HasVideo());
    ads->RequestInterstitial();  // in flight while the form is answered
    ads->ReviewConsent();
    StepFrames(1);
    ASSERT_TRUE(keeper->SheetShowing());
    keeper->Answer(false);
    StepFrames(2);
    EXPECT_EQ(timed.Count("Consent withdrawn: no more ad requests"), 1);
    EXPECT_FALSE(ads->HasVideo());
    // The refusal removes what was already loaded as well, the banner and its background included,
    // and does not just stop new requests.
    EXPECT_EQ(ads->bannerView, nullptr);
    EXPECT_FALSE(engine->FindByName("BannerBG")->IsActiveSelf());
    // Time for the load that was in flight to finish; its result must be discarded on arrival, not
    // stored as a ready ad.
    StepSeconds(1);
    EXPECT_FALSE(ads->InterstitialIsLoaded()) << "the load that was under way is not kept";
    // Taken after the load in flight was counted, so from here any rise is a request that got
    // through. The slots follow the order of the checks: banner, interstitial, rewarded.
    int loads[] = {Loads(AdFormat::Banner), Loads(AdFormat::Interstitial), Loads(AdFormat::Rewarded)};
    ads->RequestBanner();
    ads->RequestInterstitial();
    ads->RequestRewardBasedVideo();
    StepSeconds(70);  // the cadence's pre-load included
    EXPECT_EQ(Loads(AdFormat::Banner), loads[0]);
    EXPECT_EQ(Loads(AdFormat::Interstitial), loads[1]);
    EXPECT_EQ(Loads(AdFormat::Rewarded), loads[2]);
}

TEST_F(AdmobManagerTest, SecondAdManagerRemovesItself) {
    InstallAds();
    manager = &MakeManager();
    ads = &MakeAdmob();
    auto& loadingCanvas = *engine->FindByName("LoadingCanvas");
    // Off before the second manager is added, so that only the duplicate can be what switches it
    // on.
    loadingCanvas.SetActive(false);
    platform::Ref<AdmobManager> second(Make("Second").AddComponent<AdmobManager>(
        [&](AdmobManager& a) { a.loadingScreen = platform::Ref<platform::SceneObject>(loadingCanvas); }));
    // No frame has run yet: the duplicate finds the first instance and marks its own object while
    // it is being added. The object itself goes at the end of the frame, after which the Ref tests
    // as empty.
    EXPECT_TRUE(second->Object().IsMarkedForDestroy());
    StepFrames(2);
    EXPECT_EQ(AdmobManager::Instance.Get(), ads);
    EXPECT_FALSE(second) << "gone at the end of the frame";
    EXPECT_TRUE(engine->FindByName("LoadingCanvas")->IsActiveSelf()) << "the duplicate showed it too";
}

}  // namespace
