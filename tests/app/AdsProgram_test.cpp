// The real program with its ads: a headless run of 130 s with consent answered, and the shipped default,
// which leaves the consent form open for the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "support/RunProgram.h"

namespace {

using testing_support::RunProgram;

// Starts the built program as a separate process and judges it by its exit code and by the log
// lines it prints. A run's output is split into lines, which are then counted by exact text or
// picked out by prefix. Every test has a temporary folder of its own that holds the data
// directory, so a consent answer carries over between runs within a test but not from one test to
// another.
std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\nb\n" gives two lines, with no empty one after the last newline, and a last line without
    // a newline is still taken. Blank lines in the middle stay as empty strings.
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Compares whole lines, so the level prefix such as "[info] " has to be part of the text.
int CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class AdsProgramTest : public ::testing::Test {
  protected:
    // The shipped configuration with the consent form answered as `answer` in a headless run.
    std::string ConfigAnswering(const std::string& answer) {
        std::ifstream in(std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/config/catstage.json");
        nlohmann::json config = nlohmann::json::parse(in);
        // Only this field changes; everything else follows the shipped file, so the tests notice
        // when its values are altered.
        config["consent"]["headlessAnswer"] = answer;
        std::string path = folder.File("config-" + answer + ".json");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the program reads it.
        std::ofstream(path) << config.dump(2);
        return path;
    }
    // Begins with a space because it is appended straight to the other arguments; the quotes keep
    // a path with spaces in one piece.
    std::string DataArgument() const { return " --data-dir '" + folder.File("data") + "'"; }
    testing_support::TempDir folder;
};

TEST_F(AdsProgramTest, HeadlessRunOf130SecondsAsksEveryTenSecondsAndShowsOneInterstitialPerWindow) {
    // The step is 1/64 s, which binary floating point holds exactly, so 130 s are 8320 frames and
    // the logged times come out round.
    auto result = RunProgram("--headless --seconds 130 --dt 0.015625 --seed 7 --config '" +
                             ConfigAnswering("consent") + "'" + DataArgument());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    auto lines = Lines(result.output);
    // 5 s from the loading screen, then 10, 20, ... 130 s from the stage's timer.
    EXPECT_EQ(CountOf(lines, "[info] CALL INTERSTITIAL"), 14) << result.output;
    // A show follows its call by one second: the call at 5 s gives 6 s and the call at 70 s gives
    // 71 s. The calls between them, and those from 80 s on, put nothing on the screen.
    std::vector<std::string> shows;
    for (const auto& line : lines)
        if (line.rfind("[info] Test ad network: ", 0) == 0) shows.push_back(line);
    EXPECT_EQ(shows,
              (std::vector<std::string>{"[info] Test ad network: interstitial on screen at 6.000000 s",
                                        "[info] Test ad network: interstitial on screen at 71.000000 s"}))
        << result.output;
    EXPECT_EQ(CountOf(lines, "[info] Consent form answered: consent"), 1);
    EXPECT_EQ(result.output.find("[error]"), std::string::npos) << result.output;

    // The answer is kept: a second run does not ask again.
    auto again =
        RunProgram("--headless --seconds 3 --config '" + ConfigAnswering("refuse") + "'" + DataArgument());
    // This run's configuration would refuse, so being asked again would show twice over: as an
    // answer line and as a missing initialisation.
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.output.find("Consent form answered"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("[info] Initializing Admob..."), std::string::npos) << again.output;
}

TEST_F(AdsProgramTest, ShippedDefaultLeavesTheOneConsentFormOpenAndRequestsNoAds) {
    // No configuration is named, so the shipped one applies. Twelve seconds take in the start
    // sequence, which asks for the form while the first is still unanswered.
    auto result = RunProgram("--headless --seconds 12" + DataArgument());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    auto lines = Lines(result.output);
    EXPECT_EQ(CountOf(lines, "[warning] Showing consent form...NEEDED"), 1) << result.output;
    EXPECT_EQ(result.output.find("[error]"), std::string::npos) << "no second form\n" << result.output;
    EXPECT_EQ(result.output.find("Initializing Admob..."), std::string::npos) << result.output;
    EXPECT_EQ(CountOf(lines, "[info] Interstitial is not ready yet"), 1) << result.output;
}

TEST_F(AdsProgramTest, AScriptAnswersTheConsentFormWithATapWhereTheReadmeSaysItIs) {
    std::string script = folder.File("tap.txt");
    // Each line gives a time in seconds, an action and, for the pointer, a point. Press and
    // release share one point 0.05 s apart, and quitting at 2.5 s leaves time for the ads to
    // initialise.
    std::ofstream(script) << "1.0 down 377 882\n1.05 up 377 882\n2.5 quit\n";
    auto result = RunProgram("--headless --script '" + script + "'" + DataArgument());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[info] Consent form answered: consent"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("[info] Initializing Admob..."), std::string::npos) << result.output;
}

TEST_F(AdsProgramTest, TheDemoConfigurationOfRunShKeepsTheConsentFormOffTheStage) {
    auto result = RunProgram("--headless --demo --config '" + std::string(CATSTAGE_SOURCE_ASSET_DIR) +
                             "/config/demo.json'" + DataArgument());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    auto lines = Lines(result.output);
    int placed = 0;
    // `rfind` with position 0 matches only at the start of the line, so each line with this prefix
    // adds one.
    for (const auto& line : lines) placed += line.rfind("[info] Imagem colocada em: ", 0) == 0;
    EXPECT_EQ(placed, 7) << "every drag of the demo lands\n" << result.output;
    EXPECT_EQ(CountOf(lines, "[info] All ads are disabled."), 1) << result.output;
    // The configuration's catalogue server does not exist (a reserved ".example" host), so the promotion's
    // retries are the only warnings.
    for (const auto& line : lines) {
        if (line.rfind("[warning]", 0) == 0) {
            EXPECT_EQ(line, "[warning] JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...") << result.output;
        }
    }
}

}  // namespace
