/*
 * Turns the audio clock into beats: BeatsHeard lets FollowRun find where the run began, then
 * scales the time heard since by the tempo.
 */
#include "stage/SongBeat.h"

#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"

double SongBeat::HeardSeconds() const {
    auto* audio = GetEngine().GetServices().Get<platform::AudioSystem>();
    if (!audio) return 0;
    return static_cast<double>(audio->ClockFrames() - audio->OutputLatencyFrames()) / platform::kMixRate;
}

void SongBeat::FollowRun() const {
    double passStart = music->ScheduledStartTime();
    if (passStart == lastPassStart_) return;
    double expected = lastPassStart_ + music->TrackDuration();
    // With 8 s passes, a start moving from 10 to 18 continues the run; one moving from 10 to 26
    // begins another.
    if (lastPassStart_ < 0 || std::abs(passStart - expected) > 1e-6) runStart_ = passStart;
    lastPassStart_ = passStart;
}

bool SongBeat::BeatsHeard(double& beats) const {
    if (!music || !music->IsMusicPlaying() || tempoBpm <= 0) {
        lastPassStart_ = -1;
        return false;
    }
    FollowRun();
    double sinceRun = HeardSeconds() - runStart_;
    if (sinceRun < 0) return false;
    beats = sinceRun * tempoBpm / 60.0;
    return true;
}
