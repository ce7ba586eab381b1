// The app's sound service in the scene: the audio manager with the built-in effects and the sound and music
// toggle buttons; what they play and do is the stage's (stage/StageSounds.h).
#pragma once

#include "app/CommandLine.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"

class AudioManager;
class MusicManager;
class UIControl;

inline constexpr const char* kSoundToggleName = "SoundButton";
inline constexpr const char* kMusicToggleName = "MusicButton";

// The object "AudioManager" under `parent` (nullptr: the scene root) with the effects "drop", "pop", "click"
// and "whoosh" registered by name at their own volumes; an effect that cannot be read is left out.
AudioManager* BuildSoundService(platform::Engine& engine, const AppOptions& options,
                                platform::SceneObject* parent);

// Adds the sound and music toggle buttons to the stage area, showing their state, and hands them with the
// stage's controls to WireStageSounds. Call once the stage's controls are built.
void WireSoundControls(platform::Engine& engine, AudioManager& sound, platform::SceneObject& area,
                       UIControl& control);

// Centres of the toggle buttons in screen pixels, for scripts and tests.
bool SoundToggleCenter(platform::Engine& engine, platform::Vec2& screenPoint);
bool MusicToggleCenter(platform::Engine& engine, platform::Vec2& screenPoint);
