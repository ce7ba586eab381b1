// The tests' own homes: a program started by a test keeps its preferences and data in the test's temporary
// home, never in the home of whoever runs the tests.
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;

fs::path Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
}

TEST(TestHomeTest, ProgramWithoutDataFolderWritesIntoTheTestsOwnHome) {
    fs::path home = Environment("HOME");
    ASSERT_EQ(home.parent_path(), fs::temp_directory_path()) << home;
    ASSERT_EQ(home.filename().string().rfind(testing_support::kTestHomePrefix, 0), 0u) << home;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        fs::path folder = Environment(variable);
        EXPECT_EQ(folder.string().rfind(home.string() + "/", 0), 0u) << variable << " = " << folder;
        EXPECT_TRUE(fs::is_directory(folder)) << variable;
    }
    EXPECT_FALSE(fs::exists(home / ".config/com.zorvikon.catstage")) << "a fresh home for every test";

    auto run = testing_support::RunProgram("--headless --seconds 0.2 --config " +
                                           std::string(CATSTAGE_TEST_DIR) + "/support/stage_only.json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(home / ".config/com.zorvikon.catstage/preferences.json"));
    EXPECT_TRUE(fs::is_directory(home / ".local/share/com.zorvikon.catstage"));
}

}  // namespace
