// The device's underrun watch, fed callback times made up to match what drivers really do: steady ones,
// jittery ones, drivers that ask for two blocks at once, device clocks a little fast or slow, a sound server
// that takes seconds to start its stream, and stalls of the audio thread. Then the main thread's report of
// what the watch counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "platform/audio/UnderrunWatch.h"
#include "platform/core/Log.h"

namespace {

using platform::LogLevel;
using platform::UnderrunReport;
using platform::UnderrunWatch;

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr double kPeriod = static_cast<double>(kBlock) / kRate;

// Feeds `callbacks` callbacks whose gaps `gap(i)` gives (i counts from 1), starting at a large steady-clock
// reading, and returns the watch.
UnderrunWatch Feed(int callbacks, const std::function<double(int)>& gap) {
    UnderrunWatch watch(kRate, kBlock);
    double now = 12345.0;
    watch.OnCallback(now, kBlock);
    for (int i = 1; i < callbacks; ++i) {
        now += gap(i);
        watch.OnCallback(now, kBlock);
    }
    return watch;
}

int CallbacksIn(double seconds) { return static_cast<int>(seconds / kPeriod); }

TEST(UnderrunWatchTest, HealthyDevicesRaiseNoAlarm) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.0015, 0.0015);
    struct Row {
        const char* name;
        double seconds;
        std::function<double(int)> gap;
    };
    const Row rows[] = {
        {"on the beat", 60, [](int) { return kPeriod; }},
        // Each callback up to 1.5 ms off its place on the beat, either way.
        {"1.5 ms of jitter either way", 60,
         [&, previous = 0.0](int) mutable {
             double offset = jitter(random);
             double gap = kPeriod + offset - previous;
             previous = offset;
             return gap;
         }},
        {"two blocks at once, then a wait of two", 60,
         [](int i) { return i % 2 ? 0.0002 : 2 * kPeriod - 0.0002; }},
        {"device clock 500 ppm slow, ten minutes", 600, [](int) { return kPeriod * 1.0005; }},
        // SDL's dummy driver here: 5.12 ms a block instead of 5.33, with a gap of 9 ms now and then.
        {"device clock 4 % fast with gaps of 9 ms", 60, [](int i) { return i % 300 == 0 ? 0.009 : 0.00512; }},
        {"a sound server that starts its stream two seconds late", 10,
         [](int i) { return i == 1   ? 2.0
                            : i == 2 ? 0.115
                                     : kPeriod; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UnderrunWatch watch = Feed(CallbacksIn(row.seconds), row.gap);
        EXPECT_EQ(watch.Underruns(), 0u);
    }
}

TEST(UnderrunWatchTest, AStallOfTheAudioThreadCountsOnce) {
    // Ten seconds on the beat, one callback 20 ms late, then on the beat again from there.
    const int stallAt = CallbacksIn(10);
    UnderrunWatch watch =
        Feed(CallbacksIn(20), [&](int i) { return i == stallAt ? kPeriod + 0.020 : kPeriod; });
    EXPECT_EQ(watch.Underruns(), 1u);
    EXPECT_NEAR(watch.LastLateSeconds(), 0.020, 0.001);
    EXPECT_NEAR(watch.WatchedSeconds(), 20.02, 0.01);
}

TEST(UnderrunWatchTest, ACallbackLateByMoreThanItsBlockIsAnUnderrunAndLessIsNot) {
    const int at = CallbacksIn(5);
    for (double late : {kPeriod * 0.5, kPeriod, kPeriod + 0.0015}) {
        UnderrunWatch watch = Feed(CallbacksIn(8), [&](int i) { return i == at ? kPeriod + late : kPeriod; });
        EXPECT_EQ(watch.Underruns(), 0u) << late;
    }
    UnderrunWatch watch =
        Feed(CallbacksIn(8), [&](int i) { return i == at ? kPeriod + kPeriod + 0.0025 : kPeriod; });
    EXPECT_EQ(watch.Underruns(), 1u);
}

TEST(UnderrunWatchTest, AMixerSlowerThanTheDeviceCountsEveryStarvedBlock) {
    // From five seconds on, twenty blocks each take two and a half block periods to come.
    const int from = CallbacksIn(5);
    UnderrunWatch watch =
        Feed(from + 40, [&](int i) { return i >= from && i < from + 20 ? 2.5 * kPeriod : kPeriod; });
    EXPECT_EQ(watch.Underruns(), 20u);
}

TEST(UnderrunWatchTest, ASlowDriftDoesNotHideAStall) {
    // A device clock 4 % fast pulls the schedule early all the time; one 2 % slow lets it drift late, and
    // raises no alarm for that. Either way a stall of 15 ms after a minute is seen.
    for (double scale : {0.96, 1.02}) {
        const int stallAt = CallbacksIn(60);
        UnderrunWatch watch =
            Feed(CallbacksIn(70), [&](int i) { return kPeriod * scale + (i == stallAt ? 0.015 : 0.0); });
        EXPECT_EQ(watch.Underruns(), 1u) << scale;
    }
}

TEST(UnderrunReportTest, FirstUnderrunAtOnceThenAtMostALineAMinuteAndTheTotalAtTheEnd) {
    platform::RecordingLogSink log;
    UnderrunReport report(256);
    report.Update(0, 0, 1);
    EXPECT_TRUE(log.Lines().empty());
    report.Update(1, 0.0123, 2);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(
        log.Lines()[0].text,
        "Audio: underrun: the mixer's block came 12.3 ms late for the 256-frame device buffer; later ones "
        "are counted");
    report.Update(4, 0.01, 30);
    report.Update(6, 0.01, 61);
    EXPECT_EQ(log.Lines().size(), 1u) << "a line within a minute of the last";
    report.Update(6, 0.01, 62);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1].text, "Audio: 5 more underruns in the last 60 s");
    report.Update(6, 0.01, 200);
    EXPECT_EQ(log.Lines().size(), 2u) << "nothing new, nothing said";
    report.Finish(7, 130.04);
    report.Finish(7, 130.04);
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[2].level, LogLevel::Warning);
    EXPECT_EQ(log.Lines()[2].text, "Audio: 7 underruns in 130.0 s (256-frame device buffer)");
}

TEST(UnderrunReportTest, AHealthyRunEndsWithAnInformationLine) {
    platform::RecordingLogSink log;
    UnderrunReport report(512);
    report.Finish(0, 12);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Info);
    EXPECT_EQ(log.Lines()[0].text, "Audio: 0 underruns in 12.0 s (512-frame device buffer)");
}

}  // namespace
