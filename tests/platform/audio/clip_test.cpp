// Loading audio files into clips: formats, conversion to 48 kHz stereo, and files that cannot be read.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/ClipLoader.h"
#include "platform/core/Log.h"
#include "support/EngineFixture.h"

namespace {

using platform::LogLevel;

constexpr double kTwoPi = 2 * std::numbers::pi;

void WriteSound(const std::string& path, int format, int rate, int channels,
                const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    ASSERT_TRUE(sf_format_check(&info)) << "format not supported by this libsndfile";
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
    sf_close(file);
}

// `seconds` of a sum of sines, the same in every channel.
std::vector<float> Tones(int rate, int channels, double seconds,
                         std::vector<std::pair<double, double>> hzAndLevel) {
    auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        double value = 0;
        for (auto [hz, level] : hzAndLevel)
            value += level * std::sin(kTwoPi * hz * static_cast<double>(f) / rate);
        for (int c = 0; c < channels; ++c)
            samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(value);
    }
    return samples;
}

// Largest difference from a 0.5-level sine at `hz` over the middle of the clip (the edges have no
// neighbours).
double ErrorAgainstSine(const platform::AudioClip& clip, double hz) {
    double worst = 0;
    for (std::int64_t f = clip.FrameCount() / 10; f < clip.FrameCount() * 9 / 10; ++f) {
        double expected = 0.5 * std::sin(kTwoPi * hz * static_cast<double>(f) / platform::kMixRate);
        worst = std::max(worst, std::abs(clip.Samples()[2 * f] - expected));
        worst = std::max(worst, std::abs(clip.Samples()[2 * f + 1] - expected));
    }
    return worst;
}

class ClipLoaderTest : public ::testing::Test {
  protected:
    platform::RecordingLogSink log;
    testing_support::TempDir dir;
};

TEST_F(ClipLoaderTest, FilesThatCannotBeReadLogAnErrorAndGiveNoClip) {
    std::ofstream(dir.File("garbage.wav")) << "this is not a sound file at all";
    std::ofstream(dir.File("empty.wav"));
    WriteSound(dir.File("silent.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, {});
    struct Row {
        std::string name;
        std::string path;
    };
    const Row rows[] = {
        {"missing", dir.File("missing.wav")},  {"not audio", dir.File("garbage.wav")},
        {"empty file", dir.File("empty.wav")}, {"no frames", dir.File("silent.wav")},
        {"a folder", dir.Path().string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        EXPECT_EQ(platform::LoadClip(row.path), nullptr);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        EXPECT_NE(log.Lines()[0].text.find(row.path), std::string::npos) << log.Lines()[0].text;
    }
}

TEST_F(ClipLoaderTest, StereoAtTheMixRateLoadsSampleForSampleInEveryFormat) {
    struct Row {
        std::string name;
        std::string file;
        int format;
        double tolerance;
    };
    const Row rows[] = {
        {"float WAV", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {"16-bit WAV", "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768},
        {"FLAC", "c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32768},
        {"OGG Vorbis", "d.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.02},
    };
    std::vector<float> source = Tones(48000, 2, 0.5, {{440, 0.5}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteSound(dir.File(row.file), row.format, 48000, 2, source);
        platform::ClipPtr clip = platform::LoadClip(dir.File(row.file));
        ASSERT_NE(clip, nullptr) << testing::PrintToString(log.Texts());
        ASSERT_EQ(clip->FrameCount(), 24000);
        EXPECT_FLOAT_EQ(clip->LengthSeconds(), 0.5f);
        EXPECT_LE(ErrorAgainstSine(*clip, 440), row.tolerance + 1e-6);
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ClipLoaderTest, MonoAtAnotherRateBecomesStereoAt48kHz) {
    WriteSound(dir.File("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
               Tones(44100, 1, 1.0, {{1000, 0.5}}));
    platform::ClipPtr clip = platform::LoadClip(dir.File("mono.wav"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->FrameCount(), 48000);
    EXPECT_EQ(clip->Name(), "mono");
    // The same tone at the new rate, in both channels, pitch and level kept.
    EXPECT_LT(ErrorAgainstSine(*clip, 1000), 2e-3);
}

TEST_F(ClipLoaderTest, DownsamplingDropsWhatTheNewRateCannotHold) {
    // 30 kHz lies above the new Nyquist frequency: kept, it would fold back to 18 kHz.
    WriteSound(dir.File("high.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2,
               Tones(96000, 2, 0.5, {{1000, 0.5}, {30000, 0.3}}));
    platform::ClipPtr clip = platform::LoadClip(dir.File("high.wav"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->FrameCount(), 24000);
    EXPECT_LT(ErrorAgainstSine(*clip, 1000), 0.01);
}

}  // namespace
