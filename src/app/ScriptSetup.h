// The run's script: the demo's actions and the --script file's, read before the run, and the player that
// carries them out in the scene.
#pragma once

#include <vector>

#include "app/CommandLine.h"
#include "app/ScriptPlayer.h"
#include "platform/core/Engine.h"

// The demo's actions, then the script file's; each reports errors by its own line numbers.
bool ReadScript(const AppOptions& options, std::vector<ScriptAction>& actions);

// The script player, kept across scene loads, with the scene's places to act on.
ScriptPlayer& StartScript(platform::Engine& engine, std::vector<ScriptAction> actions);
