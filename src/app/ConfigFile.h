// The configuration file: one JSON object with the configuration record ("zorvikConfig"), the addresses of
// outside services ("services"), the maker's pages ("links"), the scene's settings by their field names
// ("scene"), the consent keeper's and the test ad network's behaviour ("consent", "testAds"), the network
// override ("network") and the app's identity (top-level "identifier",
// "productName", "launcher"). Read with a size and nesting cap; every refusal names the file and the field.
//
// Owns reading and checking the file. It does not own what the settings do: the scene builders and the
// core set-up hand them to the components and services.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/AppServices.h"
#include "shell/ZorvikConfig.h"

// Reserved ".example" hosts never resolve, so a copy pings nobody until its maker sets real addresses.
struct ServiceAddresses {
    std::string catalogueBase = "https://www.zorvikon.example";
    std::string visitCounterBase = "https://counter.zorvikon.example";
};

struct PageLinks {
    std::string instagram;
    std::string facebook;
    std::string privacyPolicy;
};

// Settings a maker changes without a rebuild, named after the component fields they set.
struct SceneSettings {
    // ZorvikManager
    bool SHOWFPS = false;
    int interstitial_freq = 60;
    // AdmobManager
    bool enableLoadingScreen = true;
    bool enableBanner = true;
    bool enableRewardedVideos = true;
    bool disableAllAds = false;
    // FPSCounter
    float updateInterval = 0.5f;
    // ZorvikFader
    int triggerEvent = 0;
    int fadeType = 0;
    float duration = 1;
    float waitTime = 0;
    std::array<float, 4> fadeColor{0, 0, 0, 1};
    // The record control's files: "mp3", "flac", "ogg", "opus" or "wav"
    std::string jamFormat = "mp3";
};

// How the consent keeper behaves in this run ("consent"): the debug region a test device gets, and how a
// headless run answers a shown form.
struct ConsentConfig {
    std::string geography = "EEA";        // "EEA" or "notEEA"
    std::string headlessAnswer = "open";  // "consent", "refuse" or "open"
};

// The test ad network's behaviour ("testAds"): fill per format, load delay, injected failures, offline.
struct TestAdsConfig {
    bool fillBanner = true;
    bool fillInterstitial = true;
    bool fillRewarded = true;
    float loadDelayMinSeconds = 0.3f;
    float loadDelayMaxSeconds = 1.5f;
    bool loadErrorBanner = false;
    bool loadErrorInterstitial = false;
    bool loadErrorRewarded = false;
    bool showErrorInterstitial = false;
    bool showErrorRewarded = false;
    std::string consentError = "none";  // "none", "update" or "form"
    bool offline = false;
    float headlessCloseSeconds = 5;  // headless runs close full-screen ads after this long
    float rewardCountdownSeconds = 4;
};

// Engine service: GetServices().Get<AppConfig>(), installed by the core set-up.
struct AppConfig {
    std::string sourcePath;  // the file it was read from; empty for the built-in defaults
    std::shared_ptr<ZorvikConfig> zorvikConfig = std::make_shared<ZorvikConfig>();
    ServiceAddresses services;
    PageLinks links;
    SceneSettings scene;
    ConsentConfig consent;
    TestAdsConfig testAds;
    std::optional<platform::Reachability> network;  // none: the machine's own interfaces decide
    platform::AppServices::Settings app;
};

inline constexpr size_t kMaxConfigFileBytes = 1 << 20;

// The configuration that ships with the program.
std::filesystem::path DefaultConfigPath();

// "offline", "lan" or "carrier"; false for anything else.
bool ParseNetworkSetting(std::string_view text, platform::Reachability& reachability);

// Reads and checks a configuration file. On a refusal: nothing, after one error line naming the file and the
// field. Absent record fields stay empty, with one warning line naming them all.
std::optional<AppConfig> LoadConfigFile(const std::string& path);
// The same checks on text already in memory; `sourceName` names it in the log lines.
std::optional<AppConfig> ParseConfigText(std::string_view text, const std::string& sourceName);

// The run's configuration: the file given on the command line, else the shipped default (the built-in
// defaults, with a warning, when that is missing); `networkOption` ("--network") wins over the file.
std::optional<AppConfig> LoadRunConfig(const std::string& commandLineFile, const std::string& networkOption);
