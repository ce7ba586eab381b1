// Installs the audio service (mixer plus device or off-line output) into an engine. The run starts the
// --record recording itself, once the song's layers are loaded.
#pragma once

#include "app/CommandLine.h"
#include "platform/core/Engine.h"

// Returns false when the requested output could not be opened (already logged).
bool InstallAudio(platform::Engine& engine, const AppOptions& options);
