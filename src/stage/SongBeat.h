// The song's beat as it is heard: beats counted from the start of the current pass on the audio clock minus
// the output's latency, never from frame time, so what moves on the beat stays in phase after a stall or a
// slow frame. The tempo comes from the song's metadata.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "stage/MusicManager.h"

class SongBeat : public platform::Component {
  public:
    platform::Ref<MusicManager> music;
    double tempoBpm = 120;

    // Beats heard since the start of the current pass (the pass is a whole number of beats, so its phase
    // is the song's); false while the song is not playing or its first beat has not been heard yet.
    bool BeatsHeard(double& beats) const;
    // The audio clock minus the output latency, in seconds: the moment of the song being heard now.
    double HeardSeconds() const;

  private:
    // The first pass of the run under way: a start that is not the last one plus a pass begins a new run.
    void FollowRun() const;

    mutable double runStart_ = 0;
    mutable double lastPassStart_ = -1;
};
