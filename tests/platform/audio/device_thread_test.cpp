// The real SDL device thread (its dummy driver) mixing while the main thread churns voices, swaps clips,
// records and moves the master volume. Built with ThreadSanitizer (the tsan preset), any race fails the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include "platform/audio/AudioSystem.h"
#include "platform/audio/Voice.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "support/AudioTestSupport.h"

namespace {

using platform::AudioSystem;
using platform::Voice;
using testing_support::ConstantClip;

TEST(AudioDeviceThreadTest, MainThreadChurnWhileTheDeviceThreadMixes) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::RecordingLogSink log;
    testing_support::TempDir dir;
    platform::Engine engine;
    auto device = AudioSystem::CreateDevice(256);
    ASSERT_NE(device, nullptr) << testing::PrintToString(log.Texts());
    AudioSystem& audio = AudioSystem::Install(engine, device);
    ASSERT_TRUE(audio.IsDevice());

    std::deque<platform::Ref<Voice>> voices;
    int recordings = 0;
    std::string recording;
    std::int64_t recordingClock = 0;  // the device clock when the last recording started
    const std::int64_t startClock = audio.ClockFrames();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Half a second of audio mixed on the device thread, and at least 300 frames of churn beside it.
    for (int frame = 0; frame < 300 || audio.ClockFrames() - startClock < platform::kMixRate / 2; ++frame) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the device clock stopped";
        // A new voice with a clip of its own each frame: short clips end on the device thread, loops go on.
        Voice& voice = engine.CreateObject("voice").AddComponent<Voice>([frame](Voice& v) {
            v.clip = ConstantClip(100 + (frame * 37) % 900, 0.02f);
            v.loop = frame % 3 == 0;
            v.volume = 0.5f + 0.5f * static_cast<float>(frame % 2);
        });
        if (frame % 2 == 0) {
            voice.Play();
        } else {
            voice.PlayScheduled(audio.ClockSeconds() + 0.004);
        }
        voices.emplace_back(voice);
        // Swap the clip of a voice that may be sounding, pause another, and let the oldest go.
        if (voices.size() > 4 && voices[2]) voices[2]->clip = ConstantClip(64 + frame % 200, -0.02f);
        if (voices.size() > 4 && voices[3] && frame % 5 == 0) voices[3]->Pause();
        if (voices.size() > 12) {
            if (voices.front()) engine.Destroy(voices.front()->Object());
            voices.pop_front();
        }
        if (frame % 25 == 0) audio.SetMasterVolume(frame % 50 == 0 ? 1.0f : 0.25f);
        if (frame % 100 == 10) {
            recording = dir.File("churn" + std::to_string(recordings++) + ".wav");
            ASSERT_TRUE(audio.StartRecording(recording));
            recordingClock = audio.ClockFrames();
        }
        if (frame % 100 == 80) audio.StopRecording();
        engine.Step(0.002);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A busy machine may not have run the device thread since the last recording began: let it mix a few
    // blocks into it first.
    while (audio.ClockFrames() - recordingClock < 4 * 256) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the device clock stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.StopRecording();
    for (auto& voice : voices)
        if (voice) engine.Destroy(voice->Object());
    engine.FlushDestroys();

    EXPECT_GE(recordings, 3);
    auto wav = testing_support::ReadWav(recording);
    EXPECT_GT(wav.Frames(), 0) << "the last recording holds what the device mixed";
    for (float sample : wav.samples) ASSERT_LE(std::abs(sample), 1.0f);
    for (const auto& line : log.Lines()) EXPECT_NE(line.level, platform::LogLevel::Error) << line.text;
}

}  // namespace
