// The program's sound device as the audio setup opens it (SDL's dummy driver stands in for a sound card):
// the buffer --audio-buffer asks for, and the underrun summary the device writes when it closes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace {

TEST(AudioDevice, OpensWithTheBufferAskedForAndSumsUpItsUnderrunsWhenItCloses) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int frames : {kDefaultAudioBufferFrames, 1024}) {
        SCOPED_TRACE(frames);
        platform::RecordingLogSink log;
        {
            platform::Engine engine;
            AppOptions options;
            options.audioBufferFrames = frames;
            ASSERT_TRUE(InstallAudio(engine, options));
            auto audio = engine.GetServices().Get<platform::AudioSystem>();
            ASSERT_TRUE(audio && audio->IsDevice()) << testing::PrintToString(log.Texts());
            EXPECT_EQ(audio->BlockFrames(), frames);
            EXPECT_EQ(audio->OutputLatencyFrames(), frames);
            EXPECT_TRUE(log.Contains(platform::LogLevel::Info, "Audio device open: 48000 Hz, 2 channels, " +
                                                                   std::to_string(frames) +
                                                                   "-frame buffer (dummy)"))
                << testing::PrintToString(log.Texts());
            // A few blocks on the device thread, so its watch has callbacks to sum up.
            const std::int64_t start = audio->ClockFrames();
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (audio->ClockFrames() - start < 4 * frames && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_GE(audio->ClockFrames() - start, 4 * frames) << "the device clock stopped";
        }
        int summaries = 0;
        for (const auto& line : log.Lines())
            if (line.text.starts_with("Audio: ") &&
                line.text.ends_with(" s (" + std::to_string(frames) + "-frame device buffer)"))
                ++summaries;
        EXPECT_EQ(summaries, 1) << testing::PrintToString(log.Texts());
    }
}

}  // namespace
