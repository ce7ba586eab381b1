#include <gtest/gtest.h>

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

TEST(Program, HelpListsEveryOption) {
    ProgramResult result = RunProgram("--help");
    EXPECT_EQ(result.exitCode, 0);
    for (const char* option :
         {"--help", "--version", "--headless", "--seconds", "--dt", "--data-dir", "--config", "--seed",
          "--log-level", "--script", "--record", "--screenshot", "--tracks", "--demo"})
        EXPECT_NE(result.output.find(option), std::string::npos) << option;
}

TEST(Program, BadOptionsAreRefusedWithUsage) {
    for (const char* arguments :
         {"--bogus", "--seconds", "--seconds -1", "--dt 0", "--log-level loud", "--seed x"}) {
        SCOPED_TRACE(arguments);
        ProgramResult result = RunProgram(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.output.find("Try 'catstage --help'"), std::string::npos) << result.output;
    }
}

TEST(CommandLine, ParsesValuesInBothForms) {
    AppOptions options;
    ASSERT_TRUE(ParseCommandLine({"--headless", "--seconds=2.5", "--dt", "0.25", "--seed", "42",
                                  "--log-level=warning", "--data-dir", "/tmp/d", "--record", "o.wav"},
                                 options)
                    .ok);
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.dtSeconds, 0.25);
    EXPECT_EQ(options.seed, 42u);
    EXPECT_EQ(options.logLevel, platform::LogLevel::Warning);
    EXPECT_EQ(options.dataDir, "/tmp/d");
    EXPECT_EQ(options.recordFile, "o.wav");
}

}  // namespace
