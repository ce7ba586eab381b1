// The built-in song as the program loads it: the music loop object, its layers, and the effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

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
