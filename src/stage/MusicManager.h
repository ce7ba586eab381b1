// The layered music loop: one song split into layers, one voice per cat of the palette, all started on the
// same frame of the audio clock and restarted together at every pass, so a cat that joins later is heard in
// time. Only the layers of cats on the stage are audible; the others run at volume 0.
//
// Pass k starts on exactly the frame first start + k x (frames of the first clip), for as long as the program
// runs: positions are whole frames, and the pass length is the clip's exact length, never a rounded one. Each
// pass is handed to the voices as soon as the one before it has begun, so a main-thread stall shorter than a
// pass cannot reach a seam.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/Voice.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/tween/Tween.h"

class MusicManager : public platform::Component {
  public:
    std::vector<platform::Ref<platform::Voice>> tracks;      // one per layer; index = palette index
    platform::Ref<platform::Tween> uiAnimation;              // may be absent
    platform::Ref<platform::SceneObject> uiAnimationObject;  // may be absent
    void AddCat(int trackIndex);
    void RemoveCat(int trackIndex);

    int ActiveCats() const { return activeCats; }
    bool IsMusicPlaying() const { return isMusicPlaying; }
    double ScheduledStartTime() const { return scheduledStartTime; }
    double TrackDuration() const { return trackDuration; }

  protected:
    void OnFirstFrame() override;
    void OnFrame() override;

  private:
    int UsableTrackCount() const;
    std::int64_t AudioClockFrames() const;
    std::int64_t PassStartFrame(std::int64_t pass) const { return firstStartFrame_ + pass * passFrames_; }
    void StartAllAtFrame(std::int64_t startFrame);

    int activeCats = 0;
    bool isMusicPlaying = false;
    double scheduledStartTime = 0;  // audio-clock seconds at which the current pass starts (or started)
    double trackDuration = 0;       // seconds of one pass: the first clip's frames over the rate
    bool tracksUsable_ = true;      // false when the first frame found no way to time a pass
    std::int64_t passFrames_ = 0;
    std::int64_t firstStartFrame_ = 0;  // pass 0 since the first cat arrived
    std::int64_t armedPass_ = 0;        // the latest pass handed to the voices
};
