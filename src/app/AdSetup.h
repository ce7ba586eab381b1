// The ad services of a run: the test ad network and the consent keeper, set up from the configuration.
#pragma once

#include "app/CommandLine.h"
#include "platform/core/Engine.h"

// Installs the test ad network and the consent keeper unless the run has them already. Without a
// configuration service (tests that build the scene without the core set-up) nothing is installed and the
// ad manager keeps ads off.
void InstallAdServices(platform::Engine& engine, const AppOptions& options);
