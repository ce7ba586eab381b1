// The song on its sample grid for a whole day: pass k of every layer starts on exactly start + k x frames,
// whatever the frame steps and the main-thread stalls. Checked against the starts the mixer actually rendered
// on the off-line clock, so a day of audio needs no recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/Voice.h"
#include "platform/core/Sanitizers.h"
#include "stage/MusicManager.h"
#include "support/AudioTestSupport.h"

namespace {

using platform::Voice;

// The sanitizers slow every frame several times over; they run the same checks over an hour, which still
// takes in three stalls of both lengths and hundreds of passes of every song.
#if defined(CATSTAGE_ADDRESS_SANITIZER) || defined(CATSTAGE_THREAD_SANITIZER)
constexpr double kSimulatedSeconds = 3600;
#else
constexpr double kSimulatedSeconds = 24 * 3600;
#endif

// A stall (one long frame) this often, alternating between the two lengths; the odd period puts each one
// at another point of every song's pass.
constexpr double kStallPeriodSeconds = 997.3;
constexpr double kStallSeconds[] = {0.5, 1.5};

// Every start of one song's layers, measured against the grid of its first start.
struct SeamReport {
    std::int64_t starts = 0;
    std::int64_t off = 0;
    std::int64_t firstOffPass = -1;
    std::int64_t firstOffBySamples = 0;
    double firstOffAtSeconds = 0;
    std::int64_t worstOffBySamples = 0;

    void Record(std::int64_t pass, std::int64_t offBySamples, double clockSeconds) {
        ++starts;
        if (offBySamples == 0) return;
        ++off;
        if (firstOffPass < 0) {
            firstOffPass = pass;
            firstOffBySamples = offBySamples;
            firstOffAtSeconds = clockSeconds;
        }
        if (std::llabs(offBySamples) > std::llabs(worstOffBySamples)) worstOffBySamples = offBySamples;
    }
    std::string Describe() const {
        std::ostringstream text;
        text << off << " of " << starts << " starts off the grid";
        if (off > 0)
            text << "; first at pass " << firstOffPass << " (" << firstOffAtSeconds / 60 << " min), off by "
                 << firstOffBySamples << " samples; worst off by " << worstOffBySamples << " samples";
        return text.str();
    }
};

struct Song {
    std::string name;
    std::int64_t passFrames = 0;
    MusicManager* music = nullptr;
    std::int64_t firstStartFrame = 0;
    std::vector<std::uint64_t> startsSeen;  // per layer
    SeamReport report;
};

class MusicGridTest : public testing_support::EngineFixture {
  protected:
    // A fresh engine with the off-line output, for each row.
    void StartEngine() {
        engine = std::make_unique<platform::Engine>();
        audio = &platform::AudioSystem::Install(*engine, platform::AudioSystem::CreateOffline(1024));
    }

    MusicManager& BuildSong(std::int64_t passFrames, int layers) {
        platform::Engine::BuildScope scope(*engine);
        auto& root = Make("song of " + std::to_string(passFrames) + " frames");
        // Content does not matter here, only where each pass starts; one silent clip serves every layer.
        auto clip = testing_support::ConstantClip(passFrames, 0.0f);
        std::vector<platform::Ref<Voice>> tracks;
        for (int i = 0; i < layers; ++i) {
            auto& layer = Make("layer " + std::to_string(i), &root);
            tracks.emplace_back(&layer.AddComponent<Voice>([&](Voice& voice) { voice.clip = clip; }));
        }
        return root.AddComponent<MusicManager>([&](MusicManager& music) { music.tracks = tracks; });
    }

    // Reads the starts each layer's voice has had since the last look; a start on a frame other than
    // first + pass x frames counts as off by the difference.
    void CheckStarts(Song& song) {
        const platform::Mixer& mixer = audio->GetMixer();
        for (size_t i = 0; i < song.music->tracks.size(); ++i) {
            platform::VoiceId voice = song.music->tracks[i]->MixerVoice();
            std::uint64_t count = mixer.StartCount(voice);
            if (count == song.startsSeen[i]) continue;
            // Two starts between looks would hide the first; no pass here is shorter than a frame plus a
            // stall.
            ASSERT_EQ(count, song.startsSeen[i] + 1) << song.name << ", layer " << i;
            song.startsSeen[i] = count;
            auto pass = static_cast<std::int64_t>(count) - 1;
            std::int64_t offBy =
                mixer.LastStartFrame(voice) - (song.firstStartFrame + pass * song.passFrames);
            song.report.Record(pass, offBy, audio->ClockSeconds());
        }
    }

    // Passes whose first frame the clock has passed.
    std::int64_t PassesBegun(const Song& song) {
        std::int64_t clock = audio->ClockFrames();
        return clock > song.firstStartFrame ? (clock - 1 - song.firstStartFrame) / song.passFrames + 1 : 0;
    }

    platform::AudioSystem* audio = nullptr;
};

// One frame step per case, so the three days run side by side.
struct FrameStep {
    const char* name;
    double seconds;
};
void PrintTo(const FrameStep& step, std::ostream* out) { *out << step.seconds * 1000 << " ms frames"; }
class MusicGridDayTest : public MusicGridTest, public testing::WithParamInterface<FrameStep> {};

TEST_P(MusicGridDayTest, EveryPassOfADayStartsOnTheGridOfTheFirstStart) {
    const double frameSeconds = GetParam().seconds;
    StartEngine();
    // 7.3 s, and two odd pass lengths whose seams fall on a different frame of the block every pass.
    std::vector<Song> songs(3);
    songs[0].name = "7.3 s layers";
    songs[0].passFrames = 350400;
    songs[1].name = "100003-frame layers";
    songs[1].passFrames = 100003;
    songs[2].name = "96317-frame layers";
    songs[2].passFrames = 96317;
    for (Song& song : songs) {
        song.music = &BuildSong(song.passFrames, 2);
        song.startsSeen.assign(2, 0);
    }
    engine->Step(frameSeconds);
    for (Song& song : songs) {
        song.music->AddCat(0);
        // Muted voices still run and restart on the mixer's clock; unheard, a day renders in seconds.
        for (auto& track : song.music->tracks) track->mute = true;
        song.firstStartFrame = std::llround(song.music->ScheduledStartTime() * platform::kMixRate);
        EXPECT_EQ(song.music->TrackDuration(), static_cast<double>(song.passFrames) / platform::kMixRate)
            << song.name << ": the pass length is the clip's frames over the rate";
    }

    double nextStallAt = kStallPeriodSeconds;
    int stalls = 0;
    while (engine->Time().unscaledTime < kSimulatedSeconds) {
        double step = frameSeconds;
        if (engine->Time().unscaledTime >= nextStallAt) {
            step = kStallSeconds[stalls++ % 2];
            nextStallAt += kStallPeriodSeconds;
        }
        engine->Step(step);
        for (Song& song : songs) CheckStarts(song);
        if (HasFatalFailure()) return;
    }

    for (Song& song : songs) {
        SCOPED_TRACE(song.name);
        EXPECT_EQ(song.report.off, 0) << song.report.Describe();
        std::int64_t passes = PassesBegun(song);
        EXPECT_EQ(song.report.starts, passes * 2) << "every layer started every pass the clock has reached";
        EXPECT_GE(passes,
                  static_cast<std::int64_t>(kSimulatedSeconds * platform::kMixRate / song.passFrames) - 1);
    }
    EXPECT_GE(stalls, static_cast<int>(kSimulatedSeconds / kStallPeriodSeconds) - 1);
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, MusicGridDayTest,
                         testing::Values(FrameStep{"Every7ms", 0.007}, FrameStep{"Every17_3ms", 0.0173},
                                         FrameStep{"Every33ms", 0.033}),
                         [](const testing::TestParamInfo<FrameStep>& info) { return info.param.name; });

}  // namespace
