// The song's own switch on the music button: it switches the stage's song on and off through the song's bus
// (its layers run on in lockstep while silent) and shows the state. Nothing here is kept across runs: every
// start begins with the song on, whatever an earlier version stored.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

class StageToggles : public platform::Component {
  public:
    platform::Ref<platform::SceneObject>
        musicButton;  // its animation controller's "on" shows the song's state

    void ToggleSong();
    void SetSongOn(bool on);
    bool IsSongOn() const { return songOn_; }

  protected:
    void OnFirstFrame() override { SetSongOn(true); }

  private:
    void ShowSongState();

    bool songOn_ = true;
};
