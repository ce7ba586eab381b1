// The player's own extras on the stage: the share control (the stage as a code), the record control with
// its running time, and the song picker in the settings panel.
#pragma once

#include "platform/core/Engine.h"

inline constexpr const char* kShareButtonName = "ShareButton";

// The share control, above the reset control.
void BuildShareControl(platform::Engine& engine, platform::SceneObject& area);
