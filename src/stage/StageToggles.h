// The sound and music toggles as the player keeps them: the music button switches the stage's song on and
// off through the song's bus (its layers run on in lockstep while silent) and shows the state, and both
// toggles are remembered across runs under preference keys of the stage's own.
#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

class StageToggles : public platform::Component {
  public:
    static constexpr const char* kSoundKey = "stageSoundOn";
    static constexpr const char* kSongKey = "stageSongOn";

    platform::Ref<platform::SceneObject>
        musicButton;                    // its animation controller's "on" shows the song's state
    std::function<bool()> isSoundOn;    // reads the sound toggle
    std::function<void()> toggleSound;  // flips it, as its button does

    void ToggleSong();
    void SetSongOn(bool on);
    bool IsSongOn() const { return songOn_; }

  protected:
    void OnFirstFrame() override;
    void OnFrame() override;

  private:
    void ShowSongState();
    void Remember(const char* key, bool on);

    bool songOn_ = true;
    bool soundOnSeen_ = true;
};
