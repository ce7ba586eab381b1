#include "app/AudioSetup.h"

#include <memory>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"

using platform::AudioSystem;
using platform::Log;

bool InstallAudio(platform::Engine& engine, const AppOptions& options) {
    std::shared_ptr<AudioSystem> audio;
    if (!options.headless) {
        // The device's buffer is how long a change waits for the next callback to be heard: asked small
        // (SDL's own default, 4096 frames, is 85 ms), and the device watches itself for underruns.
        audio = AudioSystem::CreateDevice(options.audioBufferFrames);
        if (!audio) Log::Warning("Playing without sound: the audio clock runs off-line");
    }
    if (!audio)
        audio = AudioSystem::CreateOffline(options.headless ? options.blockFrames
                                                            : AudioSystem::kDefaultBlockFrames);
    AudioSystem::Install(engine, std::move(audio));
    return true;
}
