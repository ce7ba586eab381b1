// Installs the engine's basic services for a run: the shared random generator, the configuration (AppConfig,
// from --config or the shipped file), app services, the data folder and the preferences store.
#pragma once

#include "app/CommandLine.h"
#include "platform/core/Engine.h"

// Returns false when the configuration file is unusable (already logged); the program then exits with 2.
bool InstallCoreServices(platform::Engine& engine, const AppOptions& options);
