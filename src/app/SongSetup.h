// Builds the stage's music loop object: one voice per song layer (the built-in song, or the files of
// --tracks DIR sorted by name), plus the decorative record animation it drives.
#pragma once

#include "app/CommandLine.h"
#include "platform/core/Engine.h"

class MusicManager;

MusicManager* BuildMusicLoop(platform::Engine& engine, const AppOptions& options, platform::SceneObject* parent);
