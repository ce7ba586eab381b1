// The run's outputs (recording, screenshots, export), checked before anything is written: each can be
// written, none is one of the run's inputs or a file the program keeps, and no two share a file.
#pragma once

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ScriptPlayer.h"
#include "platform/core/Engine.h"

// Each output can be written, keeps its format's extension (a warning otherwise), is none of the run's
// inputs and shares its file with no other output but screenshots.
bool CheckOutputs(const AppOptions& options, const std::vector<ScriptAction>& script);
// Outputs never replace what the program keeps: the preferences, the consent answer, the catalogue cache,
// the icons and the lock of the data folder. Checked once the data folder is known and held.
bool CheckOutputsAgainstKeptFiles(platform::Engine& engine, const AppOptions& options,
                                  const std::vector<ScriptAction>& script);
