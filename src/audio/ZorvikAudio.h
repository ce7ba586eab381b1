// Plays a named sound through the audio manager, at this component's volume and after its delay, when the
// chosen event happens to its object. The wait runs on the audio manager, so it outlives this object.
#pragma once

#include <string>

#include "audio/SoundTrigger.h"

class ZorvikAudio : public SoundTrigger {
  public:
    Events triggerEvent = Events::OnStart;
    float volume = 1;  // < 0: the sound's own volume
    float delay = 0;   // seconds
    std::string audioName;
    std::string otherColliderTag;  // contacts and overlaps count only with objects carrying this tag

    // Plays the sound now (through the audio manager, which keeps the delay).
    void PlaySound() { PlayNow(); }

  private:
    Events ChosenEvent() const override { return triggerEvent; }
    const std::string& SoundName() const override { return audioName; }
    const std::string& ContactTag() const override { return otherColliderTag; }
    void PlayThrough(AudioManager& manager) override;
};
