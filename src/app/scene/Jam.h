// The player's own extras on the stage: the share control (the stage as a code), the record control with
// its running time, and the song picker in the settings panel.
#pragma once

#include "platform/core/Engine.h"
#include "platform/core/Ref.h"

class SongChoice;

inline constexpr const char* kShareButtonName = "ShareButton";
inline constexpr const char* kRecordButtonName = "RecordButton";
inline constexpr const char* kRecordTimeName = "Record Time";
inline constexpr const char* kSongPickerName = "Song Picker";
inline constexpr const char* kBuiltInSongButtonName = "Built-in Song";

// The share control, above the reset control.
void BuildShareControl(platform::Engine& engine, platform::SceneObject& area);
// The record control above the export control, with its red running time above it; the format comes from
// the configuration's "scene.jamFormat".
void BuildRecordControl(platform::Engine& engine, platform::SceneObject& area);
// The song picker at the top of the settings panel: arrows step through the built-in songs; while the
// player's own loops play, "Built-in song" goes back to the shipped one. Call after the settings panel
// exists.
void BuildSongPicker(platform::Engine& engine, platform::Ref<SongChoice> songChoice);
