// Plays a named sound through the audio manager, at the sound's own volume and at once, when the chosen event
// happens to its object.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"

class AudioEvent : public platform::Component {
  public:
    enum class Events : std::int32_t {
        OnStart = 0,
        OnEnabled = 1,
        OnDisabled = 2,
        OnCollisionEnter = 3,
        OnTriggerEnter = 4,
        OnBecameVisible = 5,
        OnBecameInvisible = 6,
        OnClick = 7,  // the button on the same object is clicked
    };

    std::string Audio;
    std::int32_t index = 0;        // kept with the scene's settings; nothing reads it
    std::string OtherColliderTag;  // contacts and overlaps count only with objects carrying this tag
    Events Event = Events::OnStart;

  protected:
    void OnCreated() override { HearClicks(); }
    void OnFirstFrame() override;
    void OnEnabled() override { PlayOn(Events::OnEnabled); }
    void OnDisabled() override { PlayOn(Events::OnDisabled); }
    void OnContactBegin(const platform::ContactInfo& contact) override;
    void OnTriggerBegin(const platform::ContactInfo& contact) override;
    void OnBecameVisible() override { PlayOn(Events::OnBecameVisible); }
    void OnBecameInvisible() override { PlayOn(Events::OnBecameInvisible); }

  private:
    void HearClicks();
    void PlayOn(Events event);
    void PlayNow();
    bool OtherPassesTag(const platform::ContactInfo& contact) const;

    bool hearsClicks_ = false;
};
