// Shared by the sound service tests: a headless engine with the off-line audio output, clips made in memory,
// an audio manager built from a list of sounds, and a recording of the final mix read back as samples.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/Voice.h"
#include "support/AudioTestSupport.h"

namespace audio_test {

// A constant tone of `seconds` at `level`: easy to find in a recording, and long enough to outlast a test.
inline platform::ClipPtr ToneClip(const std::string& name, double seconds, float level = 0.5f) {
    auto frames = static_cast<size_t>(seconds * platform::kMixRate);
    return platform::MakeClipFromMono(name, std::vector<float>(frames, level));
}

inline AudioFile Sound(const std::string& name, double seconds, float volume = 1, bool looping = false) {
    AudioFile file;
    file.audioName = name;
    file.audioClip = ToneClip(name, seconds);
    file.volume = volume;
    file.isLooping = looping;
    return file;
}

class AudioFixture : public testing_support::AudioEngineFixture {
  protected:
    AudioFixture() : AudioEngineFixture(kBlockFrames) { audio = &Audio(); }

    // A fresh engine with audio, for cases that need a manager of their own.
    void Restart() {
        ResetEngine();
        audio = &platform::AudioSystem::Install(*engine, platform::AudioSystem::CreateOffline(kBlockFrames));
    }

    AudioManager& MakeManager(std::vector<AudioFile> files, int poolSize = 10) {
        auto& object = Make("AudioManager");
        return object.AddComponent<AudioManager>([&](AudioManager& m) {
            m.audioFiles = std::move(files);
            m.poolSize = poolSize;
        });
    }

    static int InUse(const AudioManager& manager) {
        return static_cast<int>(std::count_if(manager.audioSourcePool.begin(), manager.audioSourcePool.end(),
                                              [](const auto& voice) { return voice && voice->IsEnabled(); }));
    }

    // The pool voices in use, in pool order.
    static std::vector<platform::Voice*> VoicesInUse(const AudioManager& manager) {
        std::vector<platform::Voice*> used;
        for (const auto& voice : manager.audioSourcePool)
            if (voice && voice->IsEnabled()) used.push_back(voice.Get());
        return used;
    }

    static std::string ClipName(const platform::Voice* voice) {
        return voice && voice->clip ? voice->clip->Name() : std::string("(none)");
    }

    // Left channel of the mix recorded while `run` steps the engine.
    template <class Run>
    std::vector<float> RecordLeft(Run&& run) {
        const std::string path = dataDir.File("mix-" + std::to_string(recordings_++) + ".wav");
        EXPECT_TRUE(audio->StartRecording(path));
        run();
        audio->StopRecording();
        testing_support::WavData wav = testing_support::ReadWav(path);
        std::vector<float> left;
        for (std::int64_t f = 0; f < wav.Frames(); ++f) left.push_back(wav.At(f));
        return left;
    }

    static float Peak(const std::vector<float>& samples) {
        float peak = 0;
        for (float s : samples) peak = std::max(peak, std::fabs(s));
        return peak;
    }

    static constexpr int kBlockFrames = 256;
    platform::AudioSystem* audio = nullptr;

  private:
    int recordings_ = 0;
};

}  // namespace audio_test
