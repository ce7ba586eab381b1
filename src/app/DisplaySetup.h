// Installs pointer input and, unless headless without a screenshot, the renderer (window or off-screen).
#pragma once

#include "app/CommandLine.h"
#include "platform/core/Engine.h"

bool InstallDisplay(platform::Engine& engine, const AppOptions& options);

// Keeps the window's place (when not full screen) and its full-screen state for the next run.
void RememberWindowPlace(platform::Engine& engine);
