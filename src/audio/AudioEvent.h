// Plays a named sound through the audio manager, at the sound's own volume and at once, when the chosen event
// happens to its object.
#pragma once

#include <cstdint>
#include <string>

#include "audio/SoundTrigger.h"

class AudioEvent : public SoundTrigger {
  public:
    std::string Audio;
    std::int32_t index = 0;        // kept with the scene's settings; nothing reads it
    std::string OtherColliderTag;  // contacts and overlaps count only with objects carrying this tag
    Events Event = Events::OnStart;

  private:
    Events ChosenEvent() const override { return Event; }
    const std::string& SoundName() const override { return Audio; }
    const std::string& ContactTag() const override { return OtherColliderTag; }
    void PlayThrough(AudioManager& manager) override;
};
