// A small ad set-up without the whole scene: the test ad network and consent keeper, an app manager with its
// loading canvas and banner backdrop, and an ad manager with its overlay; plus a log that notes the game time
// of every line.
#pragma once

#include <string>
#include <vector>

#include "ads/AdmobManager.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/services/AppServices.h"
#include "shell/ZorvikManager.h"
#include "support/EngineFixture.h"

namespace testing_support {

// A log line with its stamp; seconds is -1 when no engine existed as the line came in.
struct TimedLine {
    double seconds;
    platform::LogLevel level;
    std::string text;
};

// Records every line with the engine's scaled time while alive.
class TimedLog {
  public:
    // Keeps a reference to the owning pointer rather than to the engine, so after ResetEngine the
    // stamps come from the new engine, and lines logged while the pointer is empty get -1. The
    // sink captures this, which is why copying is ruled out. Lines are not passed on to the
    // previous sink.
    explicit TimedLog(const std::unique_ptr<platform::Engine>& engine) {
        previous_ = platform::Log::SetSink([this, &engine](platform::LogLevel level, std::string_view text) {
            lines.push_back({engine ? engine->Time().time : -1, level, std::string(text)});
        });
    }
    // Puts back the sink found at construction, so nested logs must end in reverse order.
    ~TimedLog() { platform::Log::SetSink(std::move(previous_)); }
    TimedLog(const TimedLog&) = delete;
    TimedLog& operator=(const TimedLog&) = delete;

    // Matches the whole text, unlike Has and CountStartingWith, which compare only the start.
    std::vector<double> TimesOf(std::string_view text) const {
        std::vector<double> times;
        for (const auto& line : lines)
            if (line.text == text) times.push_back(line.seconds);
        return times;
    }
    int Count(std::string_view text) const { return static_cast<int>(TimesOf(text).size()); }
    bool Has(std::string_view prefix) const {
        for (const auto& line : lines)
            if (line.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
    int CountStartingWith(std::string_view prefix) const {
        int count = 0;
        // Searching backwards from position 0 can match only at the start, so "Ad" counts "Ad
        // shown" but not "No Ad"; each match adds 1.
        for (const auto& line : lines) count += line.text.rfind(prefix, 0) == 0;
        return count;
    }
    std::vector<TimedLine> lines;

  private:
    platform::Log::Sink previous_;
};

// Call InstallAds first, then MakeManager, then MakeAdmob, since each builds on what the earlier
// ones set up. StartWithLoadedInterstitial runs the three in that order.
class AdsFixture : public EngineFixture {
  protected:
    static platform::TestAdSettings FixedDelay(double seconds = 0.5) {
        platform::TestAdSettings settings;
        // Equal bounds reduce the range to one value; the default 0.5 s is exactly 32 steps of
        // 1/64 s.
        settings.loadDelayMinSeconds = settings.loadDelayMaxSeconds = seconds;
        settings.startDelaySeconds = 0.1;
        settings.autoCloseSeconds = 5;
        return settings;
    }
    // Consent is not needed: ads may be requested at once.
    static platform::ConsentSettings NoConsentNeeded() {
        platform::ConsentSettings settings;
        settings.regionOverride = platform::ConsentRegion::NotEea;
        settings.headless = true;
        return settings;
    }

    void InstallAds(platform::TestAdSettings ads = FixedDelay(),
                    platform::ConsentSettings consent = NoConsentNeeded()) {
        network = &platform::TestAdNetwork::Install(*engine, ads);
        // Overrides any file the caller set, so consent is kept in this test's own temporary
        // folder.
        consent.file = dataDir / "consent.json";
        keeper = &platform::ConsentKeeper::Install(*engine, consent);
    }
    void SetOnline(bool online) {
        engine->GetServices().Get<platform::AppServices>()->SetReachabilityOverride(
            online ? platform::Reachability::ViaLocalNetwork : platform::Reachability::NotReachable);
    }

    // Creates the LoadingCanvas object that MakeAdmob later finds by name. The backdrop starts
    // inactive, and the references are set in the callback given to AddComponent.
    Zorvikon::Framework::ZorvikManager& MakeManager(int interstitialFrequency = 60) {
        platform::Engine::BuildScope scope(*engine);
        auto& loading = Make("LoadingCanvas");
        auto& backdrop = Make("BannerBG");
        backdrop.SetActive(false);
        auto config = std::make_shared<ZorvikConfig>();
        config->android_BANNER = "unit-banner";
        config->android_INTER = "unit-inter";
        config->android_REWARDED = "unit-rewarded";
        return Make("ZorvikManager").AddComponent<Zorvikon::Framework::ZorvikManager>([&](auto& manager) {
            manager.interstitial_freq = interstitialFrequency;
            manager.LoadingCanvas = platform::Ref<platform::SceneObject>(loading);
            manager.BannerBG = platform::Ref<platform::SceneObject>(backdrop);
            manager.zorvikConfig = config;
        });
    }
    template <class Configure>
    AdmobManager& MakeAdmob(Configure configure) {
        platform::Engine::BuildScope scope(*engine);
        auto& overlay = Make("ADLOAD");
        overlay.SetActive(false);
        // Dereferenced at once, so MakeManager must have run on this engine before.
        auto& loadingScreen = *engine->FindByName("LoadingCanvas");
        return Make("AdmobManager").AddComponent<AdmobManager>([&](AdmobManager& ads) {
            ads.keywords = "music";
            ads.ADLOAD = platform::Ref<platform::SceneObject>(overlay);
            ads.loadingScreen = platform::Ref<platform::SceneObject>(loadingScreen);
            // Runs last, so a test can replace the defaults set above.
            configure(ads);
        });
    }
    AdmobManager& MakeAdmob() {
        return MakeAdmob([](AdmobManager&) {});
    }
    // Manager and ad manager with a loaded interstitial, at about 1 s.
    void StartWithLoadedInterstitial(int interstitialFrequency = 60) {
        InstallAds();
        manager = &MakeManager(interstitialFrequency);
        ads = &MakeAdmob();
        // 200 frames allow about 3.1 s of game time; if no interstitial has loaded by then,
        // StepUntil records a test failure.
        StepUntil([this] { return ads->InterstitialIsLoaded(); }, 200);
    }
    int Loads(platform::AdFormat format) const { return network->LoadsRequested(format); }

    // The base class is built first, so engine already exists here. This log outlives TearDown and
    // therefore also catches the lines written during engine shutdown.
    TimedLog timed{engine};
    // These pointers stay null until the matching set-up method runs, and ResetEngine does not
    // renew them.
    platform::TestAdNetwork* network = nullptr;
    platform::ConsentKeeper* keeper = nullptr;
    Zorvikon::Framework::ZorvikManager* manager = nullptr;
    AdmobManager* ads = nullptr;
};

}  // namespace testing_support
