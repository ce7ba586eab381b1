// The cross-promotion side of the scene "zorvikon": the catalogue with its icon cache, the visit ping, and
// the promotion panel in the more-games ribbon with a second strip of the same buttons in the settings panel.
#pragma once

#include <string>

#include "platform/core/Engine.h"

struct SceneContext;

// What an empty row of app buttons says.
inline constexpr const char* kLookingForGamesText = "Looking for games\u2026";
inline constexpr const char* kNoGamesText = "No other games to show right now";

inline constexpr const char* kPromoScrollName = "CrossPromo Scroll";
inline constexpr const char* kPromoPanelName = "panelCrossPromo";
inline constexpr const char* kPromoStripName = "panelCrossButton";

// A base address joined with a path that starts with '/': the base's trailing '/' are dropped.
std::string JoinAddress(const std::string& base, const std::string& path);

// Builds the promotion objects; call inside the scene's build scope, after the shell and the ads (their
// ribbon and settings panel host the containers). Without the run's configuration service (the stage alone,
// in tests) nothing is built.
void BuildPromo(platform::Engine& engine, const SceneContext& scene);
