// The stage's sounds: the effects played for the player's actions, and what the sound and music toggles do.
#pragma once

namespace platform {
class SceneObject;
class UiButton;
}  // namespace platform

class AudioManager;
class UIControl;

// Plays "pop" when a cat is picked up from the palette, "drop" when it lands on a position, "whoosh" when a
// placed cat is sent home or the stage is reset, and "click" for the palette arrows and the toggles; the
// sound toggle runs Mute and the music toggle MuteMusic. It wraps the pointer handlers the scene gave the
// palette images and the positions' hit areas, so call it once those and the buttons in `area` are built.
void WireStageSounds(AudioManager& sound, platform::SceneObject& area, UIControl& control,
                     platform::UiButton& soundToggle, platform::UiButton& musicToggle);
