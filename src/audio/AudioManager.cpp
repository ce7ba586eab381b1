/*
 * Plays sounds by name from a registry, lending them voices from a pool that grows when none is
 * free. Play runs a routine that waits out the delay, borrows a voice and links it to the registry
 * entry, where the fades and the music toggle find it; if the sound doesn't loop, a second routine
 * returns the voice afterwards. Since a voice can be returned and lent again while a routine
 * sleeps, routines that hold one across a wait compare return counts before touching it. PlayMusic
 * adds its voices outside the pool.
 */
#include "audio/AudioManager.h"

#include <algorithm>
#include <utility>

#include "platform/anim/AnimationController.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/InstanceClaim.h"
#include "platform/core/Log.h"
#include "platform/services/Random.h"

using platform::Log;
using platform::Ref;
using platform::Routine;
using platform::Voice;

platform::Ref<AudioManager> AudioManager::instance;

void AudioManager::OnCreated() {
    platform::ClaimInstance(instance, *this);
    InitializePool();
}

void AudioManager::InitializePool() {
    for (int i = 0; i < poolSize; ++i) CreateNewAudioSource();
}

// New voices start disabled, which is how RequestAudioSource recognises a free one.
void AudioManager::CreateNewAudioSource() {
    Voice& voice = Object().AddComponent<Voice>([](Voice& v) {
        v.playOnCreation = false;
        v.SetEnabled(false);
    });
    audioSourcePool.emplace_back(voice);
}

// Takes the first living disabled voice, or appends one to the pool. Enabling it marks it as taken
// until ReturnAudioSource disables it again.
Voice* AudioManager::RequestAudioSource() {
    Voice* handedOut = nullptr;
    for (auto& ref : audioSourcePool) {
        Voice* voice = ref.Get();
        if (voice && !voice->IsEnabled()) {
            handedOut = voice;
            break;
        }
    }
    if (!handedOut) {
        CreateNewAudioSource();
        handedOut = audioSourcePool.back().Get();
    }
    if (!handedOut) return nullptr;
    handedOut->SetEnabled(true);
    // An entry still naming this free voice (StopAllSounds leaves them so) would otherwise fade, stop or mute
    // the next sound it plays.
    for (auto& file : audioFiles)
        if (file.source == handedOut) file.source.Reset();
    return handedOut;
}

// The raised count tells routines still waiting on this voice that their hold has ended. The
// registry entry's link is not cleared here; callers do that or leave it to the next request.
void AudioManager::ReturnAudioSource(Voice& source) {
    source.Stop();
    source.clip = nullptr;
    source.SetEnabled(false);
    ++returnCounts_[&source];
}

std::uint64_t AudioManager::ReturnsOf(const Voice* voice) const {
    auto it = returnCounts_.find(voice);
    return it == returnCounts_.end() ? 0 : it->second;
}

// Clears the link only while the entry still names this voice and the voice is free; otherwise it
// belongs to a newer sound and must stay.
void AudioManager::ForgetFreedVoice(int entryIndex, const Ref<Voice>& voice) {
    AudioFile* entry = EntryAt(entryIndex);
    if (entry && voice && entry->source == voice && !voice->IsEnabled()) entry->source.Reset();
}

// Being enabled would not prove the hold. Say a sound starts at count 3, StopAllSounds raises it
// to 4 and another sound takes the voice: it is enabled again, yet 4 differs from 3, so the old
// routine lets go.
bool AudioManager::StillHeld(const Ref<Voice>& voice, std::uint64_t returnsAtStart) const {
    return voice && ReturnsOf(voice.Get()) == returnsAtStart;
}

// Names must match exactly, and the first entry wins if two share a name; EntryAt turns the -1 for
// "not found" into null.
int AudioManager::FindEntry(const std::string& name) const {
    for (size_t i = 0; i < audioFiles.size(); ++i)
        if (audioFiles[i].audioName == name) return static_cast<int>(i);
    return -1;
}

AudioFile* AudioManager::EntryAt(int index) {
    if (index < 0 || index >= static_cast<int>(audioFiles.size())) return nullptr;
    return &audioFiles[static_cast<size_t>(index)];
}

double AudioManager::FrameSeconds() const { return GetEngine().Time().deltaTime; }

void AudioManager::Play(std::string name, float volume, float delay) {
    StartRoutine(PlayRoutine(std::move(name), volume, delay));
}

// Volume -1 stands for the entry's own volume; PlayRoutine takes zero and above literally, so a
// volume of 0 plays silently.
void AudioManager::Play(std::string name, float delay) {
    StartRoutine(PlayRoutine(std::move(name), -1, delay));
}

void AudioManager::Play(float delay, std::vector<std::string> names) {
    if (names.empty()) return;
    int count = static_cast<int>(names.size());
    int index = 0;
    if (auto* random = GetEngine().GetServices().Get<platform::Random>()) {
        index = random->Range(0, count);
    } else {
        Log::Warning("No shared random generator: playing the first of the names");
    }
    StartRoutine(PlayRoutine(names[static_cast<size_t>(index)], -1, delay));
}

// Sorts a mixed list by type: a number sets the delay, the last one winning, and strings are
// candidates for the random pick. So "a", 0.5, "b" plays a or b after half a second.
void AudioManager::Play(std::vector<PlayArgument> args) {
    std::vector<std::string> names;
    float delay = 0;
    for (const PlayArgument& arg : args) {
        if (const float* seconds = std::get_if<float>(&arg)) {
            delay = *seconds;
        } else if (const std::string* name = std::get_if<std::string>(&arg)) {
            names.push_back(*name);
        }
    }
    if (!names.empty()) Play(delay, std::move(names));
}

// The name is resolved before the wait, so an unknown one is reported at once. The entry is
// fetched by index afterwards, since a pointer kept across the wait could dangle if the list
// changed.
Routine AudioManager::PlayRoutine(std::string file, float volume, float delay) {
    int index = FindEntry(file);
    if (index < 0) {
        Log::Error("Sound name " + file + " not found!");
        co_return;
    }
    if (delay > 0) co_await platform::WaitSeconds(delay);
    AudioFile* entry = EntryAt(index);
    if (!entry) co_return;
    Voice* voice = RequestAudioSource();
    if (!voice) co_return;
    voice->clip = entry->audioClip;
    voice->volume = volume >= 0 ? volume : entry->volume;
    voice->loop = entry->isLooping;
    voice->Play();
    entry->source = voice;
    // A looping sound doesn't end by itself, so nothing waits for it; it keeps its voice until a
    // fade-out or StopAllSounds returns it.
    if (!voice->loop) StartRoutine(ReturnToPoolAfterPlay(Ref<Voice>(voice), index));
}

Routine AudioManager::ReturnToPoolAfterPlay(Ref<Voice> source, int entryIndex) {
    std::uint64_t returnsAtStart = ReturnsOf(source.Get());
    // Named, not a temporary inside the co_await: g++ 12 destroys such a closure twice, and with it the copy
    // of `source` it captures.
    auto playing = [this, source, returnsAtStart] {
        return StillHeld(source, returnsAtStart) && source->IsPlaying();
    };
    co_await platform::WaitWhile(playing);
    // A voice that StopAllSounds or a fade freed meanwhile may be playing another sound by now.
    if (!StillHeld(source, returnsAtStart)) {
        ForgetFreedVoice(entryIndex, source);
        co_return;
    }
    ReturnAudioSource(*source);
    if (AudioFile* entry = EntryAt(entryIndex)) entry->source.Reset();
}

// Reaches pool voices only, so a voice that PlayMusic added plays on. Routines waiting on the
// stopped voices notice the raised counts and end by themselves.
void AudioManager::StopAllSounds() {
    for (auto& ref : audioSourcePool) {
        Voice* voice = ref.Get();
        if (!voice || !voice->IsEnabled()) continue;
        voice->Stop();
        ReturnAudioSource(*voice);
    }
}

void AudioManager::PauseAllSounds() {
    for (auto& ref : audioSourcePool)
        if (Voice* voice = ref.Get(); voice && voice->IsEnabled()) voice->Pause();
}

void AudioManager::UnPauseAllSounds() {
    for (auto& ref : audioSourcePool)
        if (Voice* voice = ref.Get(); voice && voice->IsEnabled()) voice->UnPause();
}

// A voice already linked to the entry is reused at the new volume instead of adding another.
void AudioManager::PlayMusic(std::string name, float volume) {
    AudioFile* entry = EntryAt(FindEntry(name));
    if (!entry) {
        Log::Error("Music file " + name + " not found!");
        return;
    }
    // A pool voice that StopAllSounds freed has lost its clip and can no longer play: it is not the entry's.
    if (entry->source && !entry->source->IsEnabled()) entry->source.Reset();
    if (!entry->source) {
        const platform::ClipPtr clip = entry->audioClip;
        Voice& voice = Object().AddComponent<Voice>([&clip](Voice& v) {
            v.playOnCreation = false;
            v.clip = clip;
            v.loop = true;
        });
        entry->source = voice;
    }
    entry->source->volume = volume;
    entry->source->Play();
}

void AudioManager::StopMusic(std::string name) {
    AudioFile* entry = EntryAt(FindEntry(name));
    if (!entry) {
        Log::Error("Music file " + name + " not found!");
        return;
    }
    if (entry->source && entry->source->IsPlaying()) entry->source->Stop();
}

void AudioManager::FadeOut(std::string name, float duration) {
    AudioManager* target = instance.Get();
    if (!target) {
        Log::Error("No audio manager to fade out " + name);
        return;
    }
    target->StartRoutine(target->IFadeOut(std::move(name), duration));
}

void AudioManager::FadeIn(std::string name, float targetVolume, float duration) {
    AudioManager* target = instance.Get();
    if (!target) {
        Log::Error("No audio manager to fade in " + name);
        return;
    }
    target->StartRoutine(target->IFadeIn(std::move(name), targetVolume, duration));
}

Routine AudioManager::IFadeOut(std::string fname, float duration) {
    int index = FindEntry(fname);
    if (index < 0) {
        Log::Error("Sound name " + fname + " not found!");
        co_return;
    }
    Ref<Voice> voice = audioFiles[static_cast<size_t>(index)].source;
    if (!voice) {
        Log::Error("Voice for " + fname + " is null. Make sure the sound is playing before fading out.");
        co_return;
    }
    // One fade-out at a time across all sounds: a second request is dropped, not queued. Each exit
    // after the flag is set must clear it, or later fade-outs would be refused for good.
    if (fadeOut) {
        Log::Info("Could not handle two fade outs at once: " + fname + " , " + fadeOutUsedString);
        co_return;
    }
    fadeOut = true;
    const float startVolume = voice->volume;
    fadeOutUsedString = fname;
    const std::uint64_t returnsAtStart = ReturnsOf(voice.Get());
    // The share of the fade run so far, in double: the float volume alone can stay a hair above 0 after the
    // whole duration (60 steps of 1/60 s) and hold the fade one frame longer.
    double run = 0;
    while (voice->volume > 0) {
        double step = duration > 0 ? startVolume * FrameSeconds() / duration : startVolume;
        run += duration > 0 ? FrameSeconds() / duration : 1;
        voice->volume = run >= 1 - platform::kTimeTolerance
                            ? 0.0f
                            : std::max(0.0f, voice->volume - static_cast<float>(step));
        co_await platform::NextFrame();
        // The sound ended and went back to the pool (or was stopped) mid-fade: the voice is no longer ours.
        if (!StillHeld(voice, returnsAtStart)) {
            fadeOut = false;
            ForgetFreedVoice(index, voice);
            co_return;
        }
    }
    voice->Stop();
    voice->volume = 1;
    fadeOut = false;
    ReturnAudioSource(*voice);
    if (AudioFile* entry = EntryAt(index)) entry->source.Reset();
}

Routine AudioManager::IFadeIn(std::string dname, float targetVolume, float duration) {
    int index = FindEntry(dname);
    if (index < 0) {
        Log::Error("Sound name " + dname + " not found!");
        co_return;
    }
    // Unlike a second fade-out, a second fade-in isn't dropped: its sound starts at once at its
    // own volume.
    if (fadeIn) {
        Log::Info("Could not handle two fade ins at once: " + dname + " , " + fadeInUsedString);
        Play(dname, 0);
        co_return;
    }
    fadeIn = true;
    fadeInUsedString = dname;
    // Used only before the first wait; the code after it goes by index, as the list could change
    // meanwhile.
    AudioFile& entry = audioFiles[static_cast<size_t>(index)];
    Ref<Voice> voice = RequestAudioSource();
    if (!voice) {
        fadeIn = false;
        co_return;
    }
    voice->clip = entry.audioClip;
    voice->volume = 0;
    voice->loop = entry.isLooping;
    voice->Play();
    entry.source = voice;
    const std::uint64_t returnsAtStart = ReturnsOf(voice.Get());
    double raised = 0;  // in double, as for the fade-out
    while (voice->volume < targetVolume && raised < targetVolume - platform::kTimeTolerance) {
        double step = duration > 0 ? FrameSeconds() / duration : targetVolume;
        raised += step;
        voice->volume += static_cast<float>(step);
        co_await platform::NextFrame();
        // Freed by StopAllSounds mid-fade: leave the voice to whoever holds it now.
        if (!StillHeld(voice, returnsAtStart)) {
            fadeIn = false;
            ForgetFreedVoice(index, voice);
            co_return;
        }
    }
    // The last step can overshoot or end a hair short, so the target is set exactly.
    voice->volume = targetVolume;
    fadeIn = false;
    // Started only now, so a sound shorter than the fade keeps its voice until this point and is
    // then returned.
    if (!voice->loop) StartRoutine(ReturnToPoolAfterPlay(voice, index));
}

void AudioManager::SetToggleState(const Ref<platform::SceneObject>& button, bool on) {
    if (!button) return;
    if (auto* animator = button->GetComponent<platform::AnimationController>()) animator->SetBool("on", on);
}

// Works through the master volume and leaves each voice's own volume and mute flag alone. The flag
// and the button switch even without an audio service.
void AudioManager::Mute() {
    mute = !mute;
    auto* audio = GetEngine().GetServices().Get<platform::AudioSystem>();
    if (!audio) Log::Warning("No audio service: the sound toggle changes nothing audible");
    if (!mute) {
        if (audio) audio->SetMasterVolume(1);
        SetToggleState(soundBT, true);
    } else {
        if (audio) audio->SetMasterVolume(0);
        SetToggleState(soundBT, false);
    }
}

// Looping is what marks a sound as music here; entries without a live voice are skipped, and each
// voice flips by its own mute flag.
void AudioManager::MuteMusic() {
    for (AudioFile& entry : audioFiles) {
        Voice* voice = entry.source.Get();
        if (!voice || !voice->loop) continue;
        if (voice->mute) {
            SetToggleState(musicBT, true);
            voice->mute = false;
        } else {
            voice->mute = true;
            SetToggleState(musicBT, false);
        }
    }
}
