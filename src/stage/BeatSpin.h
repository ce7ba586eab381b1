// Turns its object on the song's beat: a whole turn every `beatsPerTurn` beats as heard, while the song
// plays. Stopped, it leaves the object where the music loop put it.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "stage/SongBeat.h"

class BeatSpin : public platform::Component {
  public:
    platform::Ref<SongBeat> beat;
    double beatsPerTurn = 4;

  protected:
    void OnFrame() override;

  private:
    bool spinning_ = false;
    float baseDegrees_ = 0;  // where the object stood when the song started, so it turns on from there
};
