// The layered music loop: one song split into layers, one voice per cat of the palette, all started on the
// same frame of the audio clock and restarted together at every pass, so a cat that joins later is heard in
// time. Only the layers of cats on the stage are audible; the others run at volume 0.
#pragma once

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
    // How long before a pass ends the next one is handed to the voices; more than a frame plus a device
    // block.
    double scheduleAhead = 0.1;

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
    double AudioClock() const;
    void StartAllAt(double clockSeconds);

    int activeCats = 0;
    bool isMusicPlaying = false;
    double scheduledStartTime = 0;  // audio-clock seconds at which the current pass starts
    double trackDuration = 0;       // seconds of one pass, from the first voice's clip
    bool tracksUsable_ = true;      // false when the first frame found no way to time a pass
};
