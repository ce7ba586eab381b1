// One sound-playing component on a scene object: a clip, a volume, loop, mute, and its own enabled flag (a
// disabled or inactive Voice is silent but keeps its place). Settings are plain fields; the audio service
// hands changes to the mixer at the start and end of every frame, and every operation hands them over at
// once.
#pragma once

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

    // Starts the clip from its first frame with the next rendered block.
    void Play();
    // Starts the clip on the frame of this audio-clock reading; a reading already passed starts at once. A
    // voice that is playing keeps playing until then, so a restart at the end of a pass is seamless.
    void PlayScheduled(double clockSeconds);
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
    void Disconnect();
    void Detach();

    AudioSystem* system_ = nullptr;
    VoiceId voiceId_ = kNoVoice;
    bool audible_ = false;  // enabled and on an active object
    bool missingServiceLogged_ = false;
};

}  // namespace platform
