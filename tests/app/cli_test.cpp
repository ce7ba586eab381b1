/*
 * Tests the program's options at two levels. Some tests start the built program and judge it by
 * its exit code, its output or the time it took; the others call ParseCommandLine on a list of
 * words and read the result and the AppOptions it filled. Refusals are tabled row by row, with the
 * exact error text where the parser is called directly, so rewording a message means changing the
 * table too. Rows are parsed into an AppOptions of their own, so no value carries over from one
 * row to the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/CommandLine.h"
#include "support/RunProgram.h"

namespace {

using testing_support::ProgramResult;
using testing_support::RunProgram;

TEST(Program, HeadlessRunExitsCleanly) {
    ProgramResult result = RunProgram("--headless --seconds 5");
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Program, RealtimeRunKeepsToTheWallClock) {
    // Two seconds of game time take at least two seconds; unpaced, the same run is over far sooner.
    auto start = std::chrono::steady_clock::now();
    ProgramResult result =
        RunProgram("--headless --realtime --seconds 2" + testing_support::StageOnlyConfigArgument());
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Only a lower bound holds here: starting the process and a busy machine add time, so an upper
    // limit would fail at random. The bound sits 0.05 s under the two seconds asked for.
    EXPECT_GE(took, 1.95);
}

TEST(Program, HelpListsEveryOption) {
    ProgramResult result = RunProgram("--help");
    EXPECT_EQ(result.exitCode, 0);
    // The list is kept by hand, so a new option is covered only once its name is added here.
    for (const char* option : {"--help", "--version", "--headless", "--realtime", "--seconds", "--dt",
                               "--data-dir", "--config", "--seed", "--log-level", "--script", "--record",
                               "--screenshot", "--tracks", "--demo", "--audio-buffer"})
        EXPECT_NE(result.output.find(option), std::string::npos) << option;
}

TEST(Program, BadOptionsAreRefusedWithUsage) {
    // One row for each way to go wrong: an unknown name, a value left out, values out of range or
    // not of the right kind, and a bare word.
    for (const char* arguments :
         {"--bogus", "--seconds", "--seconds -1", "--dt 0", "--log-level loud", "--seed x", "my.json"}) {
        SCOPED_TRACE(arguments);
        ProgramResult result = RunProgram(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.output.find("Try 'catstage --help'"), std::string::npos) << result.output;
    }
}

TEST(CommandLine, AWordThatIsNoOptionIsCalledAnArgument) {
    struct Row {
        std::vector<std::string> args;
        std::string error;
    };
    // The leading dash decides the wording. An empty word has none, so it counts as an argument
    // and the message ends after its colon and space; "--bogus=1" is quoted whole, value included.
    const Row rows[] = {
        {{"my.json"}, "unexpected argument: my.json"},
        {{"--headless", ""}, "unexpected argument: "},
        {{"-x"}, "unknown option: -x"},
        {{"--bogus=1"}, "unknown option: --bogus=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        AppOptions options;
        ParseResult parsed = ParseCommandLine(row.args, options);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, row.error);
    }
}

TEST(CommandLine, ParsesValuesInBothForms) {
    AppOptions options;
    // Values come both as "--name=value" and as the next word. 2.5 and 0.25 are exact in binary,
    // so the checks below can compare doubles with EXPECT_EQ.
    ASSERT_TRUE(ParseCommandLine({"--headless", "--seconds=2.5", "--dt", "0.25", "--seed", "42",
                                  "--log-level=warning", "--data-dir", "/tmp/d", "--record", "o.wav"},
                                 options)
                    .ok);
    EXPECT_TRUE(options.headless);
    EXPECT_FALSE(options.realtime);
    EXPECT_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.dtSeconds, 0.25);
    EXPECT_TRUE(options.dtGiven);
    AppOptions paced;
    ASSERT_TRUE(ParseCommandLine({"--headless", "--realtime"}, paced).ok);
    EXPECT_TRUE(paced.realtime);
    EXPECT_FALSE(paced.dtGiven);
    // A switch takes no value, so the "=" form is refused even though the name is known.
    EXPECT_FALSE(ParseCommandLine({"--realtime=1"}, paced).ok);
    EXPECT_EQ(options.seed, 42u);
    EXPECT_EQ(options.logLevel, platform::LogLevel::Warning);
    EXPECT_EQ(options.dataDir, "/tmp/d");
    EXPECT_EQ(options.recordFile, "o.wav");
}

TEST(CommandLine, TheDeviceBufferIsAPowerOfTwoInRange) {
    const std::string error = "--audio-buffer needs a power of two from 64 to 8192 sample frames";
    struct Row {
        const char* value;
        int frames;  // 0: refused
    };
    // 32 and 16384 are powers of two just outside the range, 300 is inside it but no power of two,
    // and "256k" shows that a number with letters after it is not cut down to 256.
    const Row rows[] = {{"64", 64}, {"512", 512}, {"8192", 8192}, {"32", 0}, {"16384", 0},
                        {"300", 0}, {"-256", 0},  {"256k", 0},    {"", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        AppOptions options;
        ParseResult parsed = ParseCommandLine({"--audio-buffer", row.value}, options);
        EXPECT_EQ(parsed.ok, row.frames != 0);
        if (row.frames != 0) {
            EXPECT_EQ(options.audioBufferFrames, row.frames);
        } else {
            EXPECT_EQ(parsed.error, error);
        }
        EXPECT_EQ(options.blockFrames, 1024) << "the headless block stays apart";
    }
    AppOptions defaults;
    EXPECT_EQ(defaults.audioBufferFrames, 256);
}

TEST(CommandLine, RunsThatWouldNeverEndAreRefused) {
    struct Row {
        std::vector<std::string> args;
        bool ok;
        std::string error;
    };
    const std::string dtError = "--dt needs a frame step in seconds from 0.0001 to 1";
    const std::string secondsError = "--seconds needs a number of seconds from 0 to 604800";
    // The limits themselves pass and their near neighbours fail: 0.0001 against 0.00009, 604800
    // against 604801. NaN needs its own rows because it compares false with both ends of a range,
    // and 1e400 is too large for a double.
    const Row rows[] = {
        {{"--dt", "nan"}, false, dtError},
        {{"--dt", "inf"}, false, dtError},
        {{"--dt", "1e-300"}, false, dtError},
        {{"--dt", "0.00009"}, false, dtError},
        {{"--dt", "0.0001"}, true, ""},
        {{"--dt", "1"}, true, ""},
        {{"--dt", "1e400"}, false, dtError},
        {{"--seconds", "inf"}, false, secondsError},
        {{"--seconds", "nan"}, false, secondsError},
        {{"--seconds", "-0.5"}, false, secondsError},
        {{"--seconds", "604801"}, false, secondsError},
        {{"--seconds", "604800"}, true, ""},
        {{"--seconds", "0"}, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        AppOptions options;
        ParseResult parsed = ParseCommandLine(row.args, options);
        EXPECT_EQ(parsed.ok, row.ok);
        // Accepted rows are checked as well: their error must stay empty.
        EXPECT_EQ(parsed.error, row.error);
    }
    // The help gives the same limits.
    EXPECT_NE(UsageText().find("(0.0001 to 1, default 1/60)"), std::string::npos) << UsageText();
    EXPECT_NE(UsageText().find("(0 to 604800)"), std::string::npos) << UsageText();
}

}  // namespace
