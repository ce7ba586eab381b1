// The privacy policy inside the game: the text shipped with the program in a scrollable panel, the online
// address below it. The panel opens from the settings panel and from the consent form's link.
#pragma once

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

inline constexpr const char* kPrivacyPolicyPanelName = "PrivacyPolicyPanel";
inline constexpr const char* kPrivacyPolicyViewName = "Policy View";
inline constexpr const char* kPrivacyPolicyTextName = "Policy Text";
inline constexpr const char* kPrivacyPolicyFile = "privacy_policy.txt";

// Builds the panel, hidden; call inside the scene's build scope.
void BuildPrivacyPolicyPanel(platform::Engine& engine);

// Shows the panel from its top: above the consent form when asked from it, otherwise under the ads (an ad
// that comes up while it is open is seen first). Does nothing in a scene without the panel.
void ShowPrivacyPolicy(platform::Engine& engine, bool overConsentForm);
// The panel is up.
bool PrivacyPolicyShowing(platform::Engine& engine);
void HidePrivacyPolicy(platform::Engine& engine);
