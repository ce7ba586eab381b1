// One sound-playing component on a scene object: a clip, a volume, loop, mute, and its own enabled flag (a
// disabled or inactive Voice is silent but keeps its place). Settings are plain fields; the audio service
// hands changes to the mixer at the start and end of every frame, and every operation hands them over at
// once.
//
// A voice holds one of the mixer's slots only while it has something to play: it takes one when it is
// played and gives it back once it has stopped, ended or been stopped and disabled, so any number of voices
// can come and go over a run.
#pragma once

#include <cstdint>

#include "platform/audio/AudioClip.h"
#include "platform/audio/Mixer.h"
#include "platform/core/Component.h"

namespace platform {

class AudioSystem;

class Voice : public Component {
  public:
    Voice() = default;
    // A voice played before its creation step ever ran is connected too: it leaves the service here.
    ~Voice() override;
    ClipPtr clip;
    float volume = 1;  // 0..1
    bool loop = false;
    bool mute = false;
    bool playOnCreation = false;
    MixBus bus = MixBus::Sound;  // the song's layers go to MixBus::Song
    // Once played, starts again every this many frames after its latest start until stopped (0: never): a
    // loop's layer keeps its grid even when the next start is handed over late.
    std::int64_t restartEveryFrames = 0;

    // Starts the clip from its first frame with the next rendered block.
    void Play();
    // Starts the clip on the frame of this audio-clock reading; a reading already passed starts at once. A
    // voice that is playing keeps playing until then, so a restart at the end of a pass is seamless.
    void PlayScheduled(double clockSeconds);
    // The same on a frame of the audio clock.
    void PlayScheduledAtFrame(std::int64_t startFrame);
    void Stop();
    void Pause();
    void UnPause();
    // False once the clip has ended, after Stop and while paused.
    bool IsPlaying() const;
    bool IsPaused() const;

    // Hands changed settings to the mixer now.
    void Apply();
    VoiceId MixerVoice() const { return voiceId_; }

  protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

  private:
    friend class AudioSystem;
    bool Connect();
    // Connects and takes a mixer slot; false when the service or a slot is missing.
    bool AcquireSlot();
    void ReleaseSlotIfIdle();
    void Disconnect();
    void Detach();

    // The settings last handed to the mixer's slot, so a frame with nothing changed reads only the voice.
    struct Handed {
        VoiceId voice = kNoVoice;  // kNoVoice: nothing handed to the slot held now
        // The mixer holds the clip while it is the slot's, so no other clip can have its address meanwhile.
        const AudioClip* clip = nullptr;
        float volume = 0;
        bool loop = false, mute = false, audible = false;
        MixBus bus = MixBus::Sound;
        std::int64_t restartEveryFrames = 0;
        bool operator==(const Handed&) const = default;
    };
    // What Apply would hand over now.
    Handed Settings() const;

    AudioSystem* system_ = nullptr;
    VoiceId voiceId_ = kNoVoice;
    bool audible_ = false;  // enabled and on an active object
    Handed handed_;
    bool missingServiceLogged_ = false;
};

}  // namespace platform
