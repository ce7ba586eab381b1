// The app's sound service in the scene: the audio manager with its one effect, the sound and music toggle
// buttons, and the click that the shell's buttons play through sound triggers. The stage itself plays no
// effects: it answers by sight and through its song.
#pragma once

#include "app/CommandLine.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"

class AudioManager;

inline constexpr const char* kSoundToggleName = "SoundButton";
inline constexpr const char* kMusicToggleName = "MusicButton";

// The object "AudioManager" under `parent` (nullptr: the scene root) with the effect "click" registered at
// its own volume; left out, after the loader's log line, when it cannot be read.
AudioManager* BuildSoundService(platform::Engine& engine, const AppOptions& options,
                                platform::SceneObject* parent);

// Adds the sound and music toggle buttons to the stage area, showing their state: the sound toggle runs Mute,
// the music toggle MuteMusic.
void BuildSoundToggles(platform::Engine& engine, AudioManager& sound, platform::SceneObject& area);

// A sound trigger on `button`'s object that plays "click" at its own volume on each of the button's clicks,
// after the button's own handlers (so turning the sound off clicks into the muted mix).
void AddClickSound(platform::SceneObject& button);

// Gives a click to the shell's buttons that the scene has: the two toggles, the reset and export controls,
// more games, settings and the settings panel's close (the promotion buttons carry theirs in their template).
// Call at the end of the scene's build, inside its build scope, once every button has its handlers.
void AddShellClickSounds(platform::Engine& engine);

// Centres of the toggle buttons in screen pixels, for scripts and tests.
bool SoundToggleCenter(platform::Engine& engine, platform::Vec2& screenPoint);
bool MusicToggleCenter(platform::Engine& engine, platform::Vec2& screenPoint);
