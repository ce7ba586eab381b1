// The audio manager on the off-line output: the voice pool, plays by name with delays and volumes, the random
// choice, the dynamically typed argument list, and stopping, pausing and resuming the pool.
#include "audio/AudioManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audio/SoundTestSupport.h"
#include "platform/services/Random.h"

using audio_test::Sound;
using platform::LogLevel;
using platform::Voice;

namespace {

using AudioManagerTest = audio_test::AudioFixture;

// Each play of the looping hum keeps its voice, so nothing returns to the pool between plays. The
// pool ends at whichever is larger, its starting size or the number of plays: a pool of 2 with 5
// plays ends at 5, while 10 with 10 stays at 10.
TEST_F(AudioManagerTest, PoolGrowsByOneVoiceOnlyWhenEveryVoiceIsInUse) {
    struct Row {
        std::string name;
        int poolSize;
        int plays;
        size_t poolAfter;
    };
    const Row rows[] = {
        {"an empty pool grows on the first play", 0, 1, 1},
        {"the default ten voices serve ten plays", 10, 10, 10},
        {"an eleventh play adds an eleventh voice", 10, 11, 11},
        {"a small pool grows one voice per play", 2, 5, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh start, because a manager created while another is the instance
        // marks its own object for destruction, and the row would then test nothing.
        Restart();
        AudioManager& manager = MakeManager({Sound("hum", 1, 1, /*looping=*/true)}, row.poolSize);
        ASSERT_EQ(manager.audioSourcePool.size(), static_cast<size_t>(row.poolSize));
        EXPECT_EQ(InUse(manager), 0);
        for (int i = 0; i < row.plays; ++i) {
            manager.Play("hum", 0);
            EXPECT_TRUE(manager.audioFiles[0].source->IsPlaying())
                << "play " << i << " starts within the call";
        }
        EXPECT_EQ(manager.audioSourcePool.size(), row.poolAfter);
        EXPECT_EQ(InUse(manager), row.plays);
    }
}

TEST_F(AudioManagerTest, FreedVoicesAreReusedInPoolOrder) {
    AudioManager& manager = MakeManager({Sound("hum", 1, 1, true), Sound("pop", 1)}, 10);
    // Ten looping plays use up the pool and the eleventh makes it grow, so the later size check
    // can tell a pool that keeps its extra voice from one that is trimmed when the sounds stop.
    for (int i = 0; i < 11; ++i) manager.Play("hum", 0);
    StepFrames(2);
    manager.StopAllSounds();
    EXPECT_EQ(InUse(manager), 0);
    manager.Play("pop", 0);
    // All eleven voices are free at this point, so getting index 0 shows that the search for a
    // free voice starts at the front of the pool, not at the voice added last.
    EXPECT_EQ(manager.audioFiles[1].source.Get(), manager.audioSourcePool[0].Get());
    EXPECT_EQ(manager.audioSourcePool.size(), 11u)
        << "the pool never shrinks and does not grow for a free voice";
}

TEST_F(AudioManagerTest, OneShotHoldsItsVoiceExactlyWhilePlayingAndLoopsKeepTheirs) {
    // Both clips last a quarter second and differ only in looping, so any difference in how long
    // they hold their voices comes from that flag.
    AudioManager& manager = MakeManager({Sound("pop", 0.25), Sound("hum", 0.25, 1, true)});
    StepFrames(1);
    manager.Play("pop", 0);
    manager.Play("hum", 0);
    Voice* pop = manager.audioFiles[0].source.Get();
    Voice* hum = manager.audioFiles[1].source.Get();
    ASSERT_TRUE(pop && hum);
    const double start = Now();
    double freedAfter = -1;
    // One second is four clip lengths. That is long enough to see the one-shot freed and stay
    // freed, and the loop run well past its own end.
    while (Now() - start < 1.0) {
        StepFrames(1);
        // Freed in the very frame the clip is found to have ended, not a frame later.
        ASSERT_EQ(pop->IsEnabled(), pop->IsPlaying()) << "at " << Now() - start << " s";
        // The value -1 stands for "not freed yet". Elapsed time cannot be negative, so only the
        // first frame that finds the voice disabled is recorded and checked.
        if (!pop->IsEnabled() && freedAfter < 0) {
            freedAfter = Now() - start;
            EXPECT_FALSE(manager.audioFiles[0].source) << "the entry lets go of the freed voice";
            EXPECT_FALSE(pop->clip);
        }
    }
    EXPECT_NEAR(freedAfter, 0.25, 2 * kStepSeconds);
    EXPECT_TRUE(hum->IsEnabled() && hum->IsPlaying()) << "a looping voice outlives its clip";
    EXPECT_EQ(manager.audioFiles[1].source.Get(), hum);
}

TEST_F(AudioManagerTest, NegativeVolumeMeansTheSoundsOwnVolume) {
    struct Row {
        std::string name;
        float volume;
        float expected;
    };
    const Row rows[] = {
        {"minus one", -1, 0.3f},
        {"any negative value", -0.01f, 0.3f},
        {"zero plays silently", 0, 0},
        {"a given volume", 0.8f, 0.8f},
    };
    AudioManager& manager = MakeManager({Sound("pop", 0.5, 0.3f)});
    // No frame runs between rows, so the half-second clips of earlier rows still hold their voices
    // and each play takes another one. The volume check passes only if the entry refers to the
    // voice of its latest play.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        manager.Play("pop", row.volume, 0);
        Voice* voice = manager.audioFiles[0].source.Get();
        ASSERT_TRUE(voice);
        EXPECT_FLOAT_EQ(voice->volume, row.expected);
        EXPECT_TRUE(voice->IsPlaying()) << "a silent play still holds a voice until its clip ends";
    }
    // With two arguments the number is the delay, not the volume. Had this 0 been taken as a
    // volume, the voice would be silent instead of playing at the sound's own 0.3.
    manager.Play("pop", 0.0f);
    EXPECT_FLOAT_EQ(manager.audioFiles[0].source->volume, 0.3f)
        << "the two-argument play uses the own volume";
}

TEST_F(AudioManagerTest, DelayedPlayTakesItsVoiceWhenTheDelayEnds) {
    struct Row {
        std::string name;
        float delay;
        double startsAfter;
    };
    const Row rows[] = {
        {"negative delay", -1, 0},
        {"no delay", 0, 0},
        {"two seconds", 2, 2},
        {"a quarter second", 0.25f, 0.25},
    };
    AudioManager& manager = MakeManager({Sound("pop", 0.1)});
    StepFrames(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StepSeconds(0.5);  // the previous row's sound has ended
        ASSERT_EQ(InUse(manager), 0);
        const double start = Now();
        manager.Play("pop", 1, row.delay);
        // For a zero or negative delay the voice must be in use before any frame is stepped, so
        // these rows are checked at once and skip the wait below.
        if (row.startsAfter == 0) {
            EXPECT_EQ(InUse(manager), 1) << "starts within the call";
            continue;
        }
        StepUntil([&] { return InUse(manager) > 0; });
        // The play has to begin on the first frame at or past its delay. For 0.25 s the accepted
        // range runs from 0.25 up to, but not including, 0.25 plus one step, so neither an early
        // frame nor an extra one passes.
        EXPECT_GE(Now() - start, row.startsAfter);
        EXPECT_LT(Now() - start, row.startsAfter + kStepSeconds);
        EXPECT_TRUE(manager.audioFiles[0].source->IsPlaying());
    }
}

TEST_F(AudioManagerTest, UnknownNameIsReportedAtTheCallAndTakesNoVoice) {
    AudioManager& manager = MakeManager({Sound("pop", 1)});
    manager.Play("Pop", 1, 2);  // names compare case-sensitively
    EXPECT_EQ(log.Count(LogLevel::Error, "Sound name Pop not found!"), 1) << "before any frame has run";
    // Three seconds outlast the two-second delay. A play that had been queued despite the bad name
    // would show up here as a voice in use or a second error line.
    StepSeconds(3);
    EXPECT_EQ(InUse(manager), 0);
    EXPECT_EQ(log.Count(LogLevel::Error, "Sound name Pop not found!"), 1);
}

TEST_F(AudioManagerTest, FirstEntryOfADuplicatedNameWins) {
    // The two entries share a name and differ in volume, so the 0.2 checked below also proves
    // which entry's settings were used.
    AudioFile first = Sound("pop", 1, 0.2f);
    AudioFile second = Sound("pop", 1, 0.9f);
    AudioManager& manager = MakeManager({first, second});
    manager.Play("pop", 0);
    EXPECT_TRUE(manager.audioFiles[0].source);
    EXPECT_FALSE(manager.audioFiles[1].source);
    EXPECT_FLOAT_EQ(manager.audioFiles[0].source->volume, 0.2f);
}

TEST_F(AudioManagerTest, RandomChoiceDrawsEachNameFromTheSharedGenerator) {
    AudioManager& manager = MakeManager({Sound("a", 0.05), Sound("b", 0.05), Sound("c", 0.05)});
    StepFrames(1);
    // This generator mirrors the shared one from the same seed. The two stay in step only while
    // each random play draws exactly once, with the same range; an extra draw anywhere would shift
    // every later trial.
    platform::Random expected(kSeed);
    std::map<std::string, int> chosen;
    const int trials = 300;
    for (int trial = 0; trial < trials; ++trial) {
        const double start = Now();
        manager.Play(0.5f, std::vector<std::string>{"a", "b", "c"});
        // The upper bound is exclusive, so a draw of 0 gives "a" and 2 gives "c". The draw is made
        // right after the call, but the choice can be checked only once the delay has passed.
        const std::string want = std::string(1, static_cast<char>('a' + expected.Range(0, 3)));
        ASSERT_EQ(InUse(manager), 0) << "nothing before the delay";
        ASSERT_TRUE(StepUntil([&] { return InUse(manager) > 0; }));
        ASSERT_NEAR(Now() - start, 0.5, kStepSeconds);
        const auto voices = VoicesInUse(manager);
        ASSERT_EQ(voices.size(), 1u);
        ASSERT_EQ(ClipName(voices[0]), want) << "trial " << trial;
        ++chosen[want];
        // Freeing the voice here lets the next trial begin with none in use, which its check
        // before the delay relies on.
        manager.StopAllSounds();
    }
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        // An even split of 300 trials is 100 for each name, so counts from 61 to 139 pass. The
        // seed is fixed, so the result is the same on every run.
        EXPECT_GT(chosen[name], trials / 3 - 40);
        EXPECT_LT(chosen[name], trials / 3 + 40);
    }
    manager.Play(0.5f, std::vector<std::string>{});
    StepSeconds(1);
    EXPECT_EQ(InUse(manager), 0) << "an empty list plays nothing";
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AudioManagerTest, ArgumentListTakesFloatsAsTheDelayAndStringsAsNames) {
    struct Row {
        std::string name;
        std::vector<PlayArgument> args;
        std::vector<std::string> names;  // empty: nothing plays
        double delay;
    };
    // In the first row 1.5 and 0.25 are both floats and the later one replaces the earlier; they
    // are not added up. In the second, the integer 3 and the double 2.0 are ignored, which leaves
    // the delay at 0.
    const Row rows[] = {
        {"the last float is the delay", {"pop", 1.5f, "tick", 0.25f}, {"pop", "tick"}, 0.25},
        {"integers and doubles are not delays", {3, "pop", 2.0}, {"pop"}, 0},
        {"missing elements are skipped", {std::monostate{}, "tick", std::monostate{}, 0.5f}, {"tick"}, 0.5},
        {"a float before the names counts too",
         {0.75f, "tick", "pop", "ping"},
         {"tick", "pop", "ping"},
         0.75},
        {"no string plays nothing", {1.0f, 3, 2.5}, {}, 0},
        {"an empty list plays nothing", {}, {}, 0},
    };
    AudioManager& manager = MakeManager({Sound("pop", 0.05), Sound("tick", 0.05), Sound("ping", 0.05)});
    StepFrames(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reseeding both generators for every row makes each choice the first draw of the
        // sequence, so a row's result does not depend on how many draws the rows before it used.
        GetRandom().Seed(kSeed);
        platform::Random expected(kSeed);
        log.Clear();
        const double start = Now();
        manager.Play(row.args);
        if (row.names.empty()) {
            // Two seconds go past the longest delay among these rows, 1.0, so a play that was only
            // postponed would be caught.
            StepSeconds(2);
            EXPECT_EQ(InUse(manager), 0);
            EXPECT_TRUE(log.Lines().empty());
            continue;
        }
        const std::string want =
            row.names[static_cast<size_t>(expected.Range(0, static_cast<int>(row.names.size())))];
        ASSERT_TRUE(StepUntil([&] { return InUse(manager) > 0; }));
        EXPECT_NEAR(Now() - start, row.delay, kStepSeconds);
        const auto voices = VoicesInUse(manager);
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(ClipName(voices[0]), want);
        manager.StopAllSounds();
    }
}

TEST_F(AudioManagerTest, PausedOneShotsAreFreedWhileLoopsResume) {
    AudioManager& manager = MakeManager({Sound("pop", 2), Sound("hum", 2, 1, true)});
    manager.Play("pop", 0);
    manager.Play("hum", 0);
    Voice* pop = manager.audioFiles[0].source.Get();
    Voice* hum = manager.audioFiles[1].source.Get();
    StepFrames(2);
    manager.PauseAllSounds();
    EXPECT_FALSE(pop->IsPlaying());
    EXPECT_FALSE(hum->IsPlaying());
    // The return routine needs a frame to run. It goes by whether the voice is playing, so it
    // treats a paused one-shot like one that has ended; the loop is not freed that way and can
    // resume.
    StepFrames(1);
    EXPECT_FALSE(pop->IsEnabled()) << "a paused one-shot no longer plays, so its return routine frees it";
    EXPECT_TRUE(hum->IsEnabled());
    manager.UnPauseAllSounds();
    EXPECT_TRUE(hum->IsPlaying());
    EXPECT_FALSE(pop->IsPlaying()) << "a freed voice is not brought back";
}

TEST_F(AudioManagerTest, StopAllSoundsFreesThePoolButSparesMusicVoices) {
    AudioManager& manager =
        MakeManager({Sound("hum", 1, 1, true), Sound("pop", 1), Sound("theme", 1, 1, true)});
    manager.Play("hum", 0);  // takes the first pool voice
    manager.Play("pop", 0);
    manager.PlayMusic("theme", 0.5f);
    // The pointer is taken before the stop, so the voice can still be examined after the manager
    // has freed it and recognised when it is handed out again.
    Voice* hum = manager.audioFiles[0].source.Get();
    Voice* theme = manager.audioFiles[2].source.Get();
    manager.MuteMusic();  // mutes the looping voices, hum and theme
    ASSERT_TRUE(hum->mute);
    StepFrames(2);

    manager.StopAllSounds();
    EXPECT_EQ(InUse(manager), 0);
    EXPECT_FALSE(hum->IsPlaying());
    EXPECT_TRUE(theme->IsPlaying()) << "music voices live outside the pool";
    EXPECT_EQ(manager.audioFiles[0].source.Get(), hum) << "a looping entry still refers to its freed voice";
    StepFrames(1);
    EXPECT_FALSE(manager.audioFiles[1].source) << "the one-shot's return routine clears its entry";

    manager.Play("pop", 0);
    EXPECT_EQ(manager.audioFiles[1].source.Get(), hum) << "the first free voice is handed out again";
    EXPECT_TRUE(hum->mute) << "freeing a voice leaves its mute flag alone";
}

// The duplicate is marked as soon as the component is added and a frame is run to carry that out.
// The first manager must remain the instance, with a pool that still plays.
TEST_F(AudioManagerTest, ASecondManagerRemovesItsOwnObject) {
    AudioManager& first = MakeManager({Sound("pop", 1)});
    auto& other = Make("AnotherAudioManager");
    other.AddComponent<AudioManager>();
    EXPECT_TRUE(other.IsMarkedForDestroy());
    StepFrames(1);
    EXPECT_EQ(AudioManager::instance.Get(), &first);
    first.Play("pop", 0);
    EXPECT_EQ(InUse(first), 1);
}

}  // namespace
