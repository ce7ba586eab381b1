// The event plumbing shared by the components that play a named sound when something happens to their object
// (AudioEvent, ZorvikAudio): which step or contact counts as the chosen event, the tag filter on contacts,
// the button click, and the warnings for a missing audio manager or button. A subclass names its sound, its
// event and its tag, and plays the sound its own way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"

class AudioManager;

class SoundTrigger : public platform::Component {
  public:
    // The events a sound can be tied to, shared by AudioEvent and ZorvikAudio: the enabled and disabled
    // events go by each one's own name (OnEnabled, OnDisabled; OnEnable, OnDisable).
    enum class Events : std::int32_t {
        OnStart = 0,
        OnEnabled = 1,
        OnEnable = OnEnabled,
        OnDisabled = 2,
        OnDisable = OnDisabled,
        OnCollisionEnter = 3,
        OnTriggerEnter = 4,
        OnBecameVisible = 5,
        OnBecameInvisible = 6,
        OnClick = 7,  // the button on the same object is clicked
    };

  protected:
    void OnCreated() override { HearClicks(); }
    void OnFirstFrame() override;
    void OnEnabled() override { PlayOn(Events::OnEnabled); }
    void OnDisabled() override { PlayOn(Events::OnDisabled); }
    void OnContactBegin(const platform::ContactInfo& contact) override;
    void OnTriggerBegin(const platform::ContactInfo& contact) override;
    void OnBecameVisible() override { PlayOn(Events::OnBecameVisible); }
    void OnBecameInvisible() override { PlayOn(Events::OnBecameInvisible); }

    // Plays the sound now, through the scene's audio manager; warns when there is none.
    void PlayNow();

  private:
    virtual Events ChosenEvent() const = 0;
    virtual const std::string& SoundName() const = 0;
    // Contacts and overlaps count only with objects carrying this tag.
    virtual const std::string& ContactTag() const = 0;
    virtual void PlayThrough(AudioManager& manager) = 0;

    void HearClicks();
    void PlayOn(Events event);
    bool OtherPassesTag(const platform::ContactInfo& contact) const;

    bool hearsClicks_ = false;
};
