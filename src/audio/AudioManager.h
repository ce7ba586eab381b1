// The sound service for effects and music: a registry of named sounds, a pool of voices on the manager's own
// object, plays by name (delayed, at a given or the sound's own volume, or one of several names at random),
// music on dedicated looping voices, one fade-in and one fade-out at a time, and the sound and music toggles.
// The stage's song plays on voices of its own and never comes through here; only the master volume set by
// Mute reaches it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "audio/AudioFile.h"
#include "platform/audio/Voice.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

// One element of a dynamically typed argument list: floats set the delay, strings are names, the rest is
// ignored; std::monostate stands for a missing element.
using PlayArgument = std::variant<std::monostate, float, double, int, std::string>;

class AudioManager : public platform::Component {
  public:
    static platform::Ref<AudioManager> instance;

    std::vector<AudioFile> audioFiles;
    bool fadeOut = false;
    bool fadeIn = false;
    std::string fadeInUsedString;
    std::string fadeOutUsedString;
    platform::Ref<platform::SceneObject> soundBT;
    platform::Ref<platform::SceneObject> musicBT;
    bool mute = false;
    bool haptic = false;  // kept with the scene's settings; nothing reads it
    std::vector<platform::Ref<platform::Voice>> audioSourcePool;
    int poolSize = 10;

    // volume < 0: the sound's own volume; delay <= 0: starts within the call.
    void Play(std::string name, float volume, float delay);
    void Play(std::string name, float delay);
    // One of `names` at random, at its own volume.
    void Play(float delay, std::vector<std::string> names);
    void Play(std::vector<PlayArgument> args);
    void StopAllSounds();
    void PauseAllSounds();
    void UnPauseAllSounds();

    void PlayMusic(std::string name, float volume);
    void StopMusic(std::string name);
    // Both run on the manager in `instance`, whichever manager they are called on.
    void FadeOut(std::string name, float duration);
    void FadeIn(std::string name, float targetVolume, float duration);
    // Bound to the sound and music toggle buttons.
    void Mute();
    void MuteMusic();

    void InitializePool();
    void CreateNewAudioSource();
    platform::Voice* RequestAudioSource();
    void ReturnAudioSource(platform::Voice& source);

  protected:
    void OnCreated() override;

  private:
    platform::Routine PlayRoutine(std::string file, float volume, float delay);
    // entryIndex < 0: no entry to clear.
    platform::Routine ReturnToPoolAfterPlay(platform::Ref<platform::Voice> source, int entryIndex);
    platform::Routine IFadeOut(std::string fname, float duration);
    platform::Routine IFadeIn(std::string dname, float targetVolume, float duration);

    // Index of the first entry named `name`, or -1.
    int FindEntry(const std::string& name) const;
    AudioFile* EntryAt(int index);
    // True while `voice` is alive and has not gone back to the pool since its count stood at
    // `returnsAtStart`: a routine that finds it false lets go of the voice, which may already play someone
    // else's sound.
    bool StillHeld(const platform::Ref<platform::Voice>& voice, std::uint64_t returnsAtStart) const;
    std::uint64_t ReturnsOf(const platform::Voice* voice) const;
    // After a routine lost its voice to the pool: the entry forgets the voice if it still names it and nobody
    // has taken it again, as the routine would have done at its end.
    void ForgetFreedVoice(int entryIndex, const platform::Ref<platform::Voice>& voice);
    double FrameSeconds() const;
    static void SetToggleState(const platform::Ref<platform::SceneObject>& button, bool on);

    // How often each voice has gone back to the pool, so a routine can tell that its voice was freed (and
    // maybe handed out again) between two of its steps.
    std::unordered_map<const platform::Voice*, std::uint64_t> returnCounts_;
};
