// The settings panel of the scene "zorvikon": the sound and music toggles that mirror the stage's, the
// maker's pages, the privacy controls, a rewarded ad to support us, and quitting.
#pragma once

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

struct SceneContext;

inline constexpr const char* kSettingsPanelName = "SettingsPanel";
// The settings panel's control that shows a rewarded ad, and what a tap on it says while none can be shown.
inline constexpr const char* kSupportUsName = "Support Us";
inline constexpr const char* kNoRewardedAdText = "No ad is ready yet. Please try again in a moment";
inline constexpr const char* kAdsRefusedText = "Ads are off: consent was not given";
inline constexpr const char* kAdsSwitchedOffText = "Ads are switched off";
// The settings panel's privacy controls: the policy's own panel, and the consent form again.
inline constexpr const char* kPrivacyPolicyButtonName = "Privacy Policy";
inline constexpr const char* kPrivacyChoicesName = "Privacy Choices";

// The settings panel under `area`, hidden; its toggles are handed back for the app manager.
platform::SceneObject& BuildSettingsPanel(platform::Engine& engine, const SceneContext& scene,
                                          platform::SceneObject& area, platform::SceneObject*& soundToggle,
                                          platform::SceneObject*& musicToggle);

// The app manager's music flag is what the settings panel shows on its music toggle: the song's state as the
// stage's music button left it.
void SyncSettings(platform::Engine& engine);
