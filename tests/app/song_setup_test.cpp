// The built-in song as the program loads it: the music loop object, its layers, and the effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/SongInfo.h"
#include "app/SongSetup.h"
#include "platform/audio/Voice.h"
#include "platform/tween/Tween.h"
#include "stage/MusicManager.h"
#include "support/AudioTestSupport.h"

namespace {

class SongSetupTest : public testing_support::AudioEngineFixture {};

TEST_F(SongSetupTest, BuiltInSongIsEightLoopableLayersThatFitTogether) {
    MusicManager* music = BuildMusicLoop(*engine, AppOptions{}, nullptr);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(music->tracks.size(), 8u);
    std::vector<float> mix;
    std::vector<double> rmsDb;
    for (auto& track : music->tracks) {
        ASSERT_TRUE(track && track->clip) << testing::PrintToString(log.Texts());
        const platform::AudioClip& clip = *track->clip;
        EXPECT_EQ(clip.FrameCount(), 16 * platform::kMixRate) << clip.Name();
        mix.resize(static_cast<size_t>(clip.FrameCount()) * 2, 0.0f);
        float peak = 0;
        double sumSquares = 0;
        for (size_t i = 0; i < mix.size(); ++i) {
            mix[i] += clip.Samples()[i];
            peak = std::max(peak, std::abs(clip.Samples()[i]));
            sumSquares += double(clip.Samples()[i]) * clip.Samples()[i];
        }
        rmsDb.push_back(10 * std::log10(sumSquares / static_cast<double>(mix.size())));
        std::printf("%-28s peak %6.1f dBFS  rms %6.1f dBFS\n", clip.Name().c_str(), 20 * std::log10(peak),
                    rmsDb.back());
        EXPECT_GT(peak, 0.05f) << clip.Name() << " is too quiet to hear alone";
        // A loop that ends on a step would click at every seam.
        EXPECT_LT(std::abs(clip.Samples()[mix.size() - 2] - clip.Samples()[0]), 0.05f) << clip.Name();
    }
    // Every cat alone is clearly heard: each layer within 6 dB RMS of the median layer.
    std::vector<double> sorted = rmsDb;
    std::sort(sorted.begin(), sorted.end());
    double medianDb = 0.5 * (sorted[3] + sorted[4]);
    for (size_t n = 0; n < rmsDb.size(); ++n)
        EXPECT_NEAR(rmsDb[n], medianDb, 6.0) << music->tracks[n]->clip->Name();
    float mixPeak = 0;
    for (float s : mix) mixPeak = std::max(mixPeak, std::abs(s));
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
        double sumSquares = 0;
        for (std::int64_t i = 0; i < clip->FrameCount() * 2; ++i)
            sumSquares += double(clip->Samples()[i]) * clip->Samples()[i];
        rmsDb.push_back(10 * std::log10(sumSquares / static_cast<double>(clip->FrameCount() * 2)));
        std::printf("%-28s rms %6.1f dBFS\n", clip->Name().c_str(), rmsDb.back());
        EXPECT_LT(std::abs(clip->Samples()[clip->FrameCount() * 2 - 2] - clip->Samples()[0]), 0.05f)
            << clip->Name() << " would click at the seam";
    }
    std::vector<double> sorted = rmsDb;
    std::sort(sorted.begin(), sorted.end());
    double medianDb = 0.5 * (sorted[3] + sorted[4]);
    for (size_t n = 0; n < rmsDb.size(); ++n) EXPECT_NEAR(rmsDb[n], medianDb, 6.0) << layers.files[n];
    // Every choice of five cats (a full stage), sample by sample.
    const std::int64_t count = layers.clips[0]->FrameCount() * 2;
    float loudest = 0;
    for (unsigned mask = 0; mask < 256; ++mask) {
        if (__builtin_popcount(mask) != 5) continue;
        for (std::int64_t i = 0; i < count; ++i) {
            float sum = 0;
            for (size_t n = 0; n < 8; ++n)
                if (mask & (1u << n)) sum += layers.clips[n]->Samples()[i];
            loudest = std::max(loudest, std::abs(sum));
        }
    }
    std::printf("loudest five layers: %.1f dBFS\n", 20 * std::log10(loudest));
    EXPECT_LT(loudest, std::pow(10.0f, -1.0f / 20)) << "five cats together keep headroom";
    SongInfo info = ReadSongInfo(layers.folder, layers.files, 24);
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
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
    EXPECT_EQ(LoadEffectClip("meow"), nullptr);
    EXPECT_EQ(log.Count(platform::LogLevel::Warning, "Unknown effect clip: meow"), 1);
}

}  // namespace
