/*
 * Tests how the JSON configuration is read, mostly in process: a test writes a small file, loads
 * it while a RecordingLogSink collects the log, and then checks both the values and the log lines.
 * A good file loads in silence, absent record fields cost one warning, and a bad value yields no
 * configuration and one error naming the file and the field. A few tests start the real program to
 * show that the same refusal ends it with exit code 2. The shipped files are loaded too, to check
 * that they are complete and where their addresses point.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/ConfigFile.h"
#include "platform/core/Log.h"
#include "support/EngineFixture.h"
#include "support/RunProgram.h"

namespace {

using platform::LogLevel;
using platform::RecordingLogSink;
using testing_support::TempDir;

// Replaces what the file held before, so tests can reuse one path for many rows. The stream closes
// on return, which puts the whole text on disk before the loader opens it; binary mode keeps the
// bytes as given.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Builds the record from kFields, the same table the checks walk, so a field added there is
// covered without a change here. Each value is its own name with "v-" in front, as in
// "android_BANNER":"v-android_BANNER", which would expose two fields swapped by the loader.
std::string FullRecord() {
    std::string fields;
    for (const auto& field : ZorvikConfig::kFields)
        fields += std::string(fields.empty() ? "" : ",") + "\"" + field.name + "\":\"v-" + field.name + "\"";
    return "{" + fields + "}";
}

TEST(ConfigFile, ReadsEverySection) {
    TempDir dir;
    std::string path = dir.File("full.json");
    WriteFile(path, R"({"zorvikConfig":)" + FullRecord() + R"(,
        "services": {"catalogueBase": "http://127.0.0.1:9/c/", "visitCounterBase": "http://127.0.0.1:9/v/"},
        "links": {"instagram": "https://i.example/", "facebook": "https://f.example/",
                  "privacyPolicy": "https://p.example/"},
        "scene": {"SHOWFPS": true, "interstitial_freq": 12, "disableAllAds": true, "updateInterval": 0.25,
                  "fadeType": 2, "duration": 2, "waitTime": 1, "fadeColor": [1, 0.5, 0, 1]},
        "network": "offline", "consent": {"left": "for the ad manager"}})");
    // The sink has to exist before the load, or the lines would not be collected.
    RecordingLogSink log;
    auto config = LoadConfigFile(path);
    ASSERT_TRUE(config);
    // Silence is part of the test: the "consent" section carries a key "left", and it must not
    // bring a warning.
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Texts());
    // Reads each field through its member pointer and expects the value FullRecord made from the
    // same name.
    for (const auto& field : ZorvikConfig::kFields)
        EXPECT_EQ((*config->zorvikConfig).*field.member, std::string("v-") + field.name);
    EXPECT_EQ(config->services.catalogueBase, "http://127.0.0.1:9/c/");
    EXPECT_EQ(config->services.visitCounterBase, "http://127.0.0.1:9/v/");
    EXPECT_EQ(config->links.privacyPolicy, "https://p.example/");
    EXPECT_TRUE(config->scene.SHOWFPS);
    EXPECT_EQ(config->scene.interstitial_freq, 12);
    EXPECT_TRUE(config->scene.disableAllAds);
    EXPECT_TRUE(config->scene.enableBanner);  // absent: its default
    // 0.25 and 0.5 are exact in a float, so plain equality holds here and for the colour below.
    EXPECT_EQ(config->scene.updateInterval, 0.25f);
    EXPECT_EQ(config->scene.fadeType, 2);
    EXPECT_EQ(config->scene.fadeColor[1], 0.5f);
    EXPECT_EQ(config->network, platform::Reachability::NotReachable);
}

TEST(ConfigFile, AbsentRecordFieldsAreNamedInOneWarning) {
    RecordingLogSink log;
    auto config =
        ParseConfigText(R"({"zorvikConfig": {"android_BANNER": "b", "ios_stat": "s"}})", "partial.json");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->zorvikConfig->android_BANNER, "b");
    EXPECT_EQ(config->zorvikConfig->android_INTER, "");
    EXPECT_EQ(config->scene.interstitial_freq, 60);
    // One line for the whole record, not one for each absent field.
    ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Texts());
    const auto& line = log.Lines()[0];
    EXPECT_EQ(line.level, LogLevel::Warning);
    EXPECT_NE(line.text.find("partial.json"), std::string::npos) << line.text;
    // The absent names stand in the record's order with the given one skipped: android_BANNER
    // would otherwise show up in this run of names.
    EXPECT_NE(line.text.find("android_APP_ID, android_INTER, android_REWARDED"), std::string::npos)
        << line.text;
    EXPECT_EQ(line.text.find("android_BANNER"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("ios_stat"), std::string::npos) << line.text;
}

TEST(ConfigFile, RefusalsNameTheFileAndTheField) {
    struct Row {
        const char* name;
        std::string text;
        const char* expected;  // part of the error line
    };
    // Some rows aim at one check in particular. 4294967296 is 2 to the 32nd and would wrap to 0 if
    // it were simply cut to 32 bits. The 40 brackets are balanced, so only their depth can be at
    // fault. The padding alone fills the size limit, and the 11 characters around it go past it.
    const Row rows[] = {
        {"malformed", R"({"scene": {"SHOWFPS": tru})", "not valid JSON"},
        {"top level an array", R"([1, 2])", "the top level must be an object"},
        {"section not an object", R"({"services": "http://x/"})", "field \"services\" must be an object"},
        {"record field a number", R"({"zorvikConfig": {"android_BANNER": 7}})",
         "field \"zorvikConfig.android_BANNER\" must be text"},
        {"link a list", R"({"links": {"facebook": ["a"]}})", "field \"links.facebook\" must be text"},
        {"switch as text", R"({"scene": {"SHOWFPS": "yes"}})",
         "field \"scene.SHOWFPS\" must be true or false"},
        {"fraction for a count", R"({"scene": {"interstitial_freq": 2.5}})",
         "field \"scene.interstitial_freq\" must be a whole number"},
        {"count past 32 bits", R"({"scene": {"interstitial_freq": 4294967296}})",
         "field \"scene.interstitial_freq\" is out of the 32-bit range"},
        {"negative interval", R"({"scene": {"updateInterval": -1}})", "field \"scene.updateInterval\""},
        {"colour of three", R"({"scene": {"fadeColor": [0, 0, 0]}})", "field \"scene.fadeColor\""},
        {"colour past 1", R"({"scene": {"fadeColor": [0, 0, 2, 1]}})", "field \"scene.fadeColor\""},
        {"unknown network", R"({"network": "wifi"})", "field \"network\" must be \"offline\", \"lan\" or"},
        {"too deep", std::string(40, '[') + std::string(40, ']'), "nests deeper than"},
        {"over 1 MiB", "{\"pad\": \"" + std::string(kMaxConfigFileBytes, ' ') + "\"}",
         "larger than the 1 MiB allowed"},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = dir.File("bad.json");
        WriteFile(path, row.text);
        // A new sink for each row keeps the count below to this row's lines.
        RecordingLogSink log;
        EXPECT_FALSE(LoadConfigFile(path));
        // A refusal is one line, with no follow-up errors after the first.
        ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Texts());
        const auto& line = log.Lines()[0];
        EXPECT_EQ(line.level, LogLevel::Error);
        EXPECT_NE(line.text.find(path), std::string::npos) << line.text;
        EXPECT_NE(line.text.find(row.expected), std::string::npos) << line.text;
    }
}

TEST(ConfigFile, DurationsAndDelaysAreBounded) {
    struct Row {
        const char* section;
        const char* field;
        const char* value;
        bool accepted;
    };
    // Limits are tried on both sides where they are known here: 60 passes and 61 does not. 3e38
    // still fits a float while 1e40 does not, so both a huge finite value and one that would
    // overflow are refused. In a list, a single bad entry is enough.
    const Row rows[] = {
        {"testAds", "headlessCloseSeconds", "1e9", false},
        {"testAds", "headlessCloseSeconds", "3e38", false},
        {"testAds", "headlessCloseSeconds", "60", true},
        {"testAds", "headlessCloseSeconds", "0", true},
        {"testAds", "rewardCountdownSeconds", "61", false},
        {"testAds", "loadDelaySeconds", "[0, 1e300]", false},
        {"testAds", "loadDelaySeconds", "[0.5, 60]", true},
        {"scene", "duration", "1e9", false},
        {"scene", "duration", "-1", false},
        {"scene", "waitTime", "86400", false},
        {"scene", "updateInterval", "1e40", false},
        {"scene", "updateInterval", "0.25", true},
        {"scene", "interstitial_freq", "-5", false},
        {"scene", "interstitial_freq", "100000", false},
        {"scene", "interstitial_freq", "3600", true},
    };
    TempDir dir;
    std::string path = dir.File("durations.json");
    for (const auto& row : rows) {
        std::string field = std::string(row.section) + "." + row.field;
        SCOPED_TRACE(field + " = " + row.value);
        // The value goes in unquoted, so a row can hold a number or a list, as in {"testAds":
        // {"loadDelaySeconds": [0.5, 60]}}.
        WriteFile(path, std::string("{\"") + row.section + "\": {\"" + row.field + "\": " + row.value + "}}");
        RecordingLogSink log;
        auto config = LoadConfigFile(path);
        EXPECT_EQ(config.has_value(), row.accepted);
        if (row.accepted) continue;
        ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Texts());
        EXPECT_NE(log.Lines()[0].text.find("field \"" + field + "\" must be"), std::string::npos)
            << log.Lines()[0].text;
    }
    // A headless run with such a value stops at once with the usual exit status for a bad file.
    WriteFile(path, R"({"testAds": {"headlessCloseSeconds": 1e9}})");
    // Twenty seconds would be a valid run; the exit code 2 comes from the file alone.
    auto result = testing_support::RunProgram("--headless --seconds 20 --config '" + path + "'");
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find("field \"testAds.headlessCloseSeconds\""), std::string::npos)
        << result.output;
}

TEST(ConfigFile, ShippedDefaultIsCompleteAndNetworkOptionWins) {
    RecordingLogSink log;
    // An empty path selects the default file, and the second argument replaces the network that
    // file names.
    auto config = LoadRunConfig("", "carrier");
    ASSERT_TRUE(config);
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(config->sourcePath, DefaultConfigPath().string());
    EXPECT_FALSE(config->zorvikConfig->android_BANNER.empty());
    EXPECT_EQ(config->network, platform::Reachability::ViaCarrier);
}

TEST(ConfigFile, ShippedAddressesReachNoRealServer) {
    // An installed copy reaches no real server until its maker sets one: every outside address of the
    // shipped files, and the built-in defaults, are on reserved ".example" hosts.
    std::vector<AppConfig> configs(1);
    // The vector already holds one default-made AppConfig, which stands for the built-in values;
    // the two shipped files are added behind it.
    for (const char* file : {"catstage.json", "demo.json"}) {
        auto loaded = LoadConfigFile(std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/config/" + file);
        ASSERT_TRUE(loaded) << file;
        configs.push_back(std::move(*loaded));
    }
    for (const AppConfig& config : configs) {
        std::vector<std::string> addresses = {config.services.catalogueBase,
                                              config.services.visitCounterBase};
        // Only a loaded configuration has a source path, and only then is its record read; the
        // default-made one is checked on its service addresses alone.
        if (!config.sourcePath.empty()) {
            addresses.push_back(config.zorvikConfig->android_stat);
            addresses.push_back(config.zorvikConfig->ios_stat);
        }
        for (const std::string& address : addresses) {
            std::string host = address.substr(address.find("://") + 3);
            host = host.substr(0, host.find('/'));
            EXPECT_TRUE(address.starts_with("https://") && host.ends_with(".example"))
                << (config.sourcePath.empty() ? "built in" : config.sourcePath) << ": " << address;
        }
    }
}

TEST(ConfigFile, ProgramRefusesToStartOnABadFile) {
    TempDir dir;
    WriteFile(dir.File("wrong.json"), R"({"scene": {"interstitial_freq": "often"}})");
    // A file that cannot be opened and one with a wrong value must end alike, with the path in the
    // message.
    for (const std::string& file : {dir.File("absent.json"), dir.File("wrong.json")}) {
        SCOPED_TRACE(file);
        auto result = testing_support::RunProgram("--headless --seconds 0.1 --config '" + file + "'");
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_NE(result.output.find("Configuration file " + file), std::string::npos) << result.output;
    }
}

}  // namespace
