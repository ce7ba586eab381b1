// Installs the engine's basic services for a run: the shared random generator, app services (settings from
// the
// --config file), the data folder and the preferences store.
#pragma once

#include "app/CommandLine.h"
#include "platform/core/Engine.h"

// Returns false when the configuration file is unusable (already logged).
bool InstallCoreServices(platform::Engine& engine, const AppOptions& options);
