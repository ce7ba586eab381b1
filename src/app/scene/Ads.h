// The advertising side of the scene "zorvikon": the ad manager (over the ad services of AdSetup.h), the
// stage's ad timer, the loading screen, the banner's backdrop, the ad-loading overlay, the settings panel and
// the more-games ribbon, and Escape for them.
#pragma once

#include "app/scene/Settings.h"
#include "platform/core/Engine.h"

struct SceneContext;

inline constexpr const char* kLoadingCanvasName = "LoadingCanvas";
inline constexpr const char* kBannerBackdropName = "BannerBG";
inline constexpr const char* kAdLoadOverlayName = "ADLOAD";
inline constexpr const char* kSettingsButtonName = "SettingsButton";
inline constexpr const char* kRibbonName = "CP_Ribbon";
// The ribbon's content: the promotion panel goes in here.
inline constexpr const char* kRibbonContentName = "RibbonContent";
// What a tap on a test ad shows (a real one would open the advertiser's page).
inline constexpr const char* kTestAdClickedText = "Test ad clicked";
// The debug panel's control that forgets the consent answer.
inline constexpr const char* kResetConsentName = "ResetConsent";

// Builds the scene's ad objects; call inside the scene's build scope, after the shell and InstallAdServices.
// A scene built without the ad services (the stage alone, in tests) gets none of them.
void BuildAds(platform::Engine& engine, const SceneContext& scene);
