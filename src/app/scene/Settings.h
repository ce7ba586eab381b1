// The settings panel of the scene "zorvikon": the sound and music toggles that mirror the stage's, the
// maker's pages, the privacy controls, a rewarded ad to support us, and quitting.
#pragma once

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

struct SceneContext;

// The settings panel under `area`, hidden; its toggles are handed back for the app manager.
platform::SceneObject& BuildSettingsPanel(platform::Engine& engine, const SceneContext& scene,
                                          platform::SceneObject& area, platform::SceneObject*& soundToggle,
                                          platform::SceneObject*& musicToggle);

// The app manager's music flag is what the settings panel shows on its music toggle: the song's state as the
// stage's music button left it.
void SyncSettings(platform::Engine& engine);
