// The built-in song as the program loads it: the music loop object, its layers, and the effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app/SongInfo.h"
#include "app/SongSetup.h"
#include "platform/audio/Limiter.h"
#include "platform/audio/Voice.h"
#include "platform/tween/Tween.h"
#include "stage/MusicManager.h"
#include "support/AudioTestSupport.h"

namespace {

class SongSetupTest : public testing_support::AudioEngineFixture {};

TEST_F(SongSetupTest, BuiltInSongIsEightLoopableLayersThatFitTogether) {
    MusicManager* music = BuildMusicLoop(*engine, AppOptions{}, nullptr);
    ASSERT_NE(music, nullptr);
    // Fatal on a wrong count, because the median further down reads the sorted levels at positions
    // 3 and 4.
    ASSERT_EQ(music->tracks.size(), 8u);
    std::vector<float> mix;
    std::vector<double> rmsDb;
    for (auto& track : music->tracks) {
        ASSERT_TRUE(track && track->clip) << testing::PrintToString(log.Texts());
        const platform::AudioClip& clip = *track->clip;
        EXPECT_EQ(clip.FrameCount(), 16 * platform::kMixRate) << clip.Name();
        // The first layer fills the sum with zeros. Later layers have the same length, so the call
        // changes nothing and the running sum survives. The factor 2 is for the two interleaved
        // channels.
        mix.resize(static_cast<size_t>(clip.FrameCount()) * 2, 0.0f);
        float peak = 0;
        double sumSquares = 0;
        const std::vector<float> samples = clip.ToFloats();
        for (size_t i = 0; i < mix.size(); ++i) {
            mix[i] += samples[i];
            peak = std::max(peak, std::abs(samples[i]));
            sumSquares += double(samples[i]) * samples[i];
        }
        // The mean square goes through 10 * log10, which equals 20 * log10 of its root, so no
        // square root is needed.
        rmsDb.push_back(10 * std::log10(sumSquares / static_cast<double>(mix.size())));
        std::printf("%-28s peak %6.1f dBFS  rms %6.1f dBFS\n", clip.Name().c_str(), 20 * std::log10(peak),
                    rmsDb.back());
        EXPECT_GT(peak, 0.05f) << clip.Name() << " is too quiet to hear alone";
        // A loop that ends on a step would click at every seam.
        EXPECT_LT(std::abs(samples[mix.size() - 2] - samples[0]), 0.05f) << clip.Name();
    }
    // Every cat alone is clearly heard: each layer within 6 dB RMS of the median layer.
    std::vector<double> sorted = rmsDb;
    std::sort(sorted.begin(), sorted.end());
    // With eight values the median is the mean of the fourth and fifth. The sorting is done on a
    // copy, since rmsDb has to stay in track order for the loop that follows.
    double medianDb = 0.5 * (sorted[3] + sorted[4]);
    for (size_t n = 0; n < rmsDb.size(); ++n)
        EXPECT_NEAR(rmsDb[n], medianDb, 6.0) << music->tracks[n]->clip->Name();
    float mixPeak = 0;
    for (float s : mix) mixPeak = std::max(mixPeak, std::abs(s));
    // The limit is 10^(-1/20), about 0.891, or 1 dB below full scale.
    EXPECT_LT(mixPeak, std::pow(10.0f, -1.0f / 20)) << "every layer together keeps headroom";
    StepFrames(1);
    EXPECT_DOUBLE_EQ(music->TrackDuration(), 16.0);
    ASSERT_TRUE(music->uiAnimation);
    ASSERT_TRUE(music->uiAnimationObject);
    EXPECT_EQ(&music->uiAnimation->Object(), music->uiAnimationObject.Get()) << "the record turns itself";
    EXPECT_EQ(music->Object().FindChild("Record"), music->uiAnimationObject.Get());
}

// The second song, a slower groove in its own key: eight 24 s layers, each alone clearly heard, and no five
// of them together near full scale.
TEST_F(SongSetupTest, SecondSongIsEightBalancedLayersAndAnyFiveKeepHeadroom) {
    SongLayers layers = LoadSongLayers(BuiltInSongFolder("song2"));
    ASSERT_EQ(layers.clips.size(), 8u);
    std::vector<double> rmsDb;
    for (const auto& clip : layers.clips) {
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->FrameCount(), 24 * platform::kMixRate) << clip->Name();
        const std::vector<float> samples = clip->ToFloats();
        double sumSquares = 0;
        for (float s : samples) sumSquares += double(s) * s;
        rmsDb.push_back(10 * std::log10(sumSquares / static_cast<double>(clip->FrameCount() * 2)));
        std::printf("%-28s rms %6.1f dBFS\n", clip->Name().c_str(), rmsDb.back());
        // With interleaved stereo, the index size - 2 is the left sample of the last frame, which
        // is compared with the left sample of the first.
        EXPECT_LT(std::abs(samples[samples.size() - 2] - samples[0]), 0.05f)
            << clip->Name() << " would click at the seam";
    }
    std::vector<double> sorted = rmsDb;
    std::sort(sorted.begin(), sorted.end());
    double medianDb = 0.5 * (sorted[3] + sorted[4]);
    for (size_t n = 0; n < rmsDb.size(); ++n) EXPECT_NEAR(rmsDb[n], medianDb, 6.0) << layers.files[n];
    // Every choice of five cats (a full stage), sample by sample.
    const std::int64_t count = layers.clips[0]->FrameCount() * 2;
    // Each clip is converted once up front, because the search below goes through the samples
    // again for every choice of layers.
    std::vector<std::vector<float>> samples;
    for (const auto& clip : layers.clips) samples.push_back(clip->ToFloats());
    float loudest = 0;
    // Each bit of the mask stands for one layer. Of the 256 masks, 56 have exactly five bits set.
    // The quieter choices cannot be ruled out beforehand: samples of opposite sign cancel, so five
    // layers may peak higher than all eight together.
    for (unsigned mask = 0; mask < 256; ++mask) {
        if (__builtin_popcount(mask) != 5) continue;
        for (std::int64_t i = 0; i < count; ++i) {
            float sum = 0;
            for (size_t n = 0; n < 8; ++n)
                if (mask & (1u << n)) sum += samples[n][static_cast<size_t>(i)];
            loudest = std::max(loudest, std::abs(sum));
        }
    }
    std::printf("loudest five layers: %.1f dBFS\n", 20 * std::log10(loudest));
    EXPECT_LT(loudest, std::pow(10.0f, -1.0f / 20)) << "five cats together keep headroom";
    SongInfo info = ReadSongInfo(layers.folder, layers.files, 24);
    // A pass of 24 s would be estimated at 120 bpm, as twelve whole bars, so 80 shows that the
    // tempo came from the song's metadata.
    EXPECT_EQ(info.tempoBpm, 80);
    EXPECT_EQ(info.instruments, (std::vector<std::string>{"Kick", "Brushes", "Sub Bass", "Rhodes", "Pluck",
                                                          "Flute", "Choir", "Congas"}));
}

TEST_F(SongSetupTest, EffectsLoadByNameAndOtherNamesAreRefused) {
    for (const char* name : {"drop", "pop", "click", "whoosh"}) {
        platform::ClipPtr clip = LoadEffectClip(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_GT(clip->FrameCount(), 0) << name;
        EXPECT_LT(clip->LengthSeconds(), 1.0f) << name;
    }
    // This has to come before the unknown name is tried, which adds a warning to the same log.
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
    EXPECT_EQ(LoadEffectClip("meow"), nullptr);
    EXPECT_EQ(log.Count(platform::LogLevel::Warning, "Unknown effect clip: meow"), 1);
}

}  // namespace

namespace {

// A folder of the player's own layers, each a constant level (so layers can be told apart) of `frames`.
class PlayerLayersTest : public testing_support::AudioEngineFixture {
  protected:
    // The block size is passed on to the audio fixture, so that derived tests can vary how many
    // frames are mixed at a time.
    explicit PlayerLayersTest(int blockFrames = 1024) : AudioEngineFixture(blockFrames) {}
    // Writes a stereo file, hence two samples for each frame, and returns its full path, which the
    // expected log lines need. The layers have to be written before Build reads the folder.
    std::string Layer(const std::string& name, std::int64_t frames, float level = 0.1f) {
        std::filesystem::create_directories(dir / "layers");
        testing_support::WriteWav(dir.File("layers/" + name),
                                  std::vector<float>(static_cast<size_t>(frames) * 2, level));
        return dir.File("layers/" + name);
    }
    // The cap on sample bytes is a parameter so that a test can reach it with small files.
    MusicManager* Build(std::int64_t maxSampleBytes = kMaxSongSampleBytes) {
        AppOptions options;
        options.tracksDir = dir.File("layers");
        return BuildMusicLoop(*engine, options, nullptr, nullptr, maxSampleBytes);
    }
    testing_support::TempDir dir;
};

TEST_F(PlayerLayersTest, LayersThatCannotServeAreLeftOutAndOthersNamedOnceAtLoad) {
    Layer("a.wav", 24000);
    std::ofstream(dir.File("layers/b.wav")) << "these are notes, not sound";
    // A single frame lasts so short a time that the message gives its length as 0 s.
    Layer("c.wav", 1);
    Layer("d.wav", 12000);  // 0.25 s: the shortest layer taken
    Layer("e.wav", 30000);
    MusicManager* music = Build();
    ASSERT_EQ(music->tracks.size(), 3u) << testing::PrintToString(log.Texts());
    EXPECT_EQ(music->tracks[1]->clip->FrameCount(), 12000);
    // The number counts the layers taken, not the files: d.wav is the fourth file but the second
    // layer kept, so it becomes 01.
    EXPECT_EQ(music->tracks[1]->Object().name, "Track 01 d");
    const std::vector<std::string> expected = {
        "Could not read audio file " + dir.File("layers/b.wav"),
        "Song layer " + dir.File("layers/c.wav") + " is 0 s long; layers shorter than 0.25 s are left out",
        "Song layer " + dir.File("layers/d.wav") +
            " is 0.25 s long and the first layer 0.5 s: it is silent for the last 0.25 s of every pass",
        "Song layer " + dir.File("layers/e.wav") +
            " is 0.625 s long and the first layer 0.5 s: it is cut off at 0.5 s on every pass",
    };
    for (const std::string& line : expected)
        EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(),
                                [&](const auto& l) { return l.text.find(line) != std::string::npos; }),
                  1)
            << line << "\n"
            << testing::PrintToString(log.Texts());

    // Playing on for many passes says nothing more.
    StepFrames(1);
    // The load messages are cleared so that any line found later comes from playing. The 5 s below
    // cover ten passes of 0.5 s, in which d.wav runs out and e.wav is cut off every time.
    log.Clear();
    music->AddCat(0);
    music->AddCat(1);
    StepSeconds(5);
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
}

TEST_F(PlayerLayersTest, TheSongsSamplesAreCappedInAllWithOneLineSayingWhatWasTaken) {
    // Six layers of 1 MiB of samples each (the program's cap is 1 GiB; this song's is 4 MiB).
    for (int i = 0; i < 6; ++i) Layer("0" + std::to_string(i) + ".wav", 131072);
    // Each file has 131072 frames of two channels at 4 bytes a sample, which is 1 MiB. Four of
    // them fill the cap exactly, so a total equal to the cap is still accepted.
    MusicManager* music = Build(std::int64_t{4} << 20);
    ASSERT_EQ(music->tracks.size(), 4u) << testing::PrintToString(log.Texts());
    EXPECT_EQ(log.Count(platform::LogLevel::Warning,
                        "The song's layers may hold 4 MiB of samples in all: the first 4 (4 MiB) are taken, "
                        "the other 2 from 04.wav on are left out"),
              1)
        << testing::PrintToString(log.Texts());
    // Counts all lines above the info level, so a separate warning for each layer left out would
    // fail here.
    EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(),
                            [](const auto& line) { return line.level != platform::LogLevel::Info; }),
              1)
        << testing::PrintToString(log.Texts());
}

// Stalls up to a second, at frame steps longer than a 0.25 s pass: each pass of every layer still starts, on
// its frame of the grid.
struct StallRow {
    double step;
    int blockFrames;
};
// googletest finds this function through the type's namespace and uses it to describe the
// parameter when a test fails.
void PrintTo(const StallRow& row, std::ostream* out) {
    *out << row.step * 1000 << " ms frames, blocks of " << row.blockFrames;
}
// The base is already a googletest fixture, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class NoPassDroppedTest : public PlayerLayersTest, public testing::WithParamInterface<StallRow> {
  protected:
    // GetParam() may be used here because googletest sets the parameter before it constructs the
    // fixture.
    NoPassDroppedTest() : PlayerLayersTest(GetParam().blockFrames) {}
};

TEST_P(NoPassDroppedTest, EveryPassStartsOnItsFrame) {
    Layer("a.wav", 12000);
    Layer("b.wav", 12000, 0.2f);
    MusicManager* music = Build();
    StepFrames(1, 1.0 / 60);
    // Just one cat is added, yet both layers are expected to start on every pass below.
    music->AddCat(0);
    // The start time is in seconds, so it is rounded to the nearest frame; cutting it off could
    // land one frame early.
    const std::int64_t first = std::llround(music->ScheduledStartTime() * platform::kMixRate);
    const platform::Mixer& mixer = Audio().GetMixer();
    std::vector<std::uint64_t> seen(2, 0);
    std::int64_t checked = 0;
    while (Now() < 30) {
        StepFrames(1, GetParam().step);
        for (size_t i = 0; i < 2; ++i) {
            platform::VoiceId voice = music->tracks[i]->MixerVoice();
            std::uint64_t count = mixer.StartCount(voice);
            // Between two looks several passes may start; the latest must be the one the count says.
            if (count == seen[i]) continue;
            seen[i] = count;
            // Start number n belongs at first + (n - 1) * 12000. With steps of 1 s about four
            // passes begin between two looks, so the count may go from 4 to 8; the last start must
            // then be at first + 84000. A dropped or late pass breaks this equality.
            ASSERT_EQ(mixer.LastStartFrame(voice), first + static_cast<std::int64_t>(count - 1) * 12000)
                << "layer " << i << ", start " << count;
            ++checked;
        }
    }
    // The limiter looks ahead, so the mixer has worked that many frames past the clock, and the -
    // 1 gives the last frame mixed. Whole passes since the first start, plus one for the first
    // itself, are the starts due: 23999 frames after it gives 1 + 1 = 2, and 24000 gives 3.
    const std::int64_t begun =
        (Audio().ClockFrames() + platform::Limiter::kLookAheadFrames - 1 - first) / 12000 + 1;
    EXPECT_EQ(static_cast<std::int64_t>(seen[0]), begun);
    EXPECT_EQ(static_cast<std::int64_t>(seen[1]), begun);
    // Shows that the loop really compared some starts and did not skip every look.
    EXPECT_GT(checked, 0);
}

// The steps relate differently to the 0.25 s pass: 1/60 s and 0.2 s are shorter than it, 0.5 s
// spans two passes and 1 s spans four.
INSTANTIATE_TEST_SUITE_P(Stalls, NoPassDroppedTest,
                         testing::Values(StallRow{1.0 / 60, 1024}, StallRow{0.2, 4096}, StallRow{0.5, 1024},
                                         StallRow{1.0, 1024}),
                         [](const testing::TestParamInfo<StallRow>& info) {
                             // Test names may hold no dots or spaces, so the step is cut to whole
                             // milliseconds: 1/60 s with blocks of 1024 becomes Step16msBlock1024.
                             // Names must also differ between rows.
                             return "Step" + std::to_string(static_cast<int>(info.param.step * 1000)) +
                                    "msBlock" + std::to_string(info.param.blockFrames);
                         });

}  // namespace
