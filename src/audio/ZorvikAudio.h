// Plays a named sound through the audio manager, at this component's volume and after its delay, when the
// chosen event happens to its object. The wait runs on the audio manager, so it outlives this object.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"

class ZorvikAudio : public platform::Component {
  public:
    enum class Events : std::int32_t {
        OnStart = 0,
        OnEnable = 1,
        OnDisable = 2,
        OnCollisionEnter = 3,
        OnTriggerEnter = 4,
        OnBecameVisible = 5,
        OnBecameInvisible = 6,
        OnClick = 7,  // the button on the same object is clicked
    };

    Events triggerEvent = Events::OnStart;
    float volume = 1;  // < 0: the sound's own volume
    float delay = 0;   // seconds
    std::string audioName;
    std::string otherColliderTag;  // contacts and overlaps count only with objects carrying this tag

    void PlaySound();

  protected:
    void OnCreated() override { HearClicks(); }
    void OnFirstFrame() override;
    void OnEnabled() override { PlayOn(Events::OnEnable); }
    void OnDisabled() override { PlayOn(Events::OnDisable); }
    void OnContactBegin(const platform::ContactInfo& contact) override;
    void OnTriggerBegin(const platform::ContactInfo& contact) override;
    void OnBecameVisible() override { PlayOn(Events::OnBecameVisible); }
    void OnBecameInvisible() override { PlayOn(Events::OnBecameInvisible); }

  private:
    void HearClicks();
    void PlayOn(Events event);
    bool OtherPassesTag(const platform::ContactInfo& contact) const;

    bool hearsClicks_ = false;
};
