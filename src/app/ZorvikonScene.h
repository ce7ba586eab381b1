// The scene "zorvikon": the stage, its palette and positions, the music loop and the app services.
#pragma once

#include "app/CommandLine.h"
#include "app/scene/StageNames.h"
#include "platform/core/Engine.h"

inline constexpr const char* kMainSceneName = "zorvikon";

// Registers the scene's builder; the options are copied into it.
void RegisterZorvikonScene(platform::Engine& engine, const AppOptions& options);
