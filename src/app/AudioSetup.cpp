#include "app/AudioSetup.h"

#include <memory>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"

using platform::AudioSystem;
using platform::Log;

bool InstallAudio(platform::Engine& engine, const AppOptions& options) {
    std::shared_ptr<AudioSystem> audio;
    if (!options.headless) {
        // SDL's default buffer here is 4096 frames (85 ms), longer than the music loop's lead on its first
        // start.
        audio = AudioSystem::CreateDevice(AudioSystem::kDefaultBlockFrames);
        if (!audio) Log::Warning("Playing without sound: the audio clock runs off-line");
    }
    if (!audio)
        audio = AudioSystem::CreateOffline(options.headless ? options.blockFrames
                                                            : AudioSystem::kDefaultBlockFrames);
    AudioSystem::Install(engine, std::move(audio));
    return true;
}
