#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/services/DataFolder.h"
#include "services_support.h"

namespace platform {
namespace {

using services_test::ScopedEnvironment;
using services_test::TempFolder;
using services_test::WriteBytes;

TEST(DataFolderTest, PathFollowsOverrideThenDataHomeThenHome) {
    struct Row {
        const char* name;
        std::optional<std::string> dataHome;
        std::optional<std::filesystem::path> overridePath;
        std::string expected;
    };
    const Row rows[] = {
        {"data home set", "/xdg/data", std::nullopt, "/xdg/data/com.example.app"},
        {"relative data home ignored", "rel/data", std::nullopt, "/home/cat/.local/share/com.example.app"},
        {"data home unset", std::nullopt, std::nullopt, "/home/cat/.local/share/com.example.app"},
        {"override wins", "/xdg/data", "/srv/cats", "/srv/cats"},
        {"override trailing slash dropped", std::nullopt, "/srv/cats/", "/srv/cats"},
        {"override relative made absolute", std::nullopt, "cats/data",
         (std::filesystem::current_path() / "cats/data").string()},
    };
    ScopedEnvironment home("HOME", "/home/cat");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnvironment dataHome("XDG_DATA_HOME", row.dataHome);
        EXPECT_EQ(DataFolder::ChoosePath("com.example.app", row.overridePath), row.expected);
    }
}

TEST(DataFolderTest, CreatedWhenAskedForAndAgainAfterRemoval) {
    TempFolder temp;
    const auto wanted = temp / "a/b/data";
    DataFolder folder("com.example.app", wanted);
    EXPECT_FALSE(std::filesystem::exists(wanted)) << "constructing must not create the folder";
    EXPECT_EQ(folder.PathText(), wanted.string());
    EXPECT_TRUE(std::filesystem::is_directory(wanted));

    std::filesystem::remove_all(temp / "a");
    EXPECT_EQ(folder.Path(), wanted);
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
}

TEST(DataFolderTest, FailureIsLoggedOnceWithThePath) {
    TempFolder temp;
    WriteBytes(temp / "blocker", "a file, not a folder");
    const auto wanted = temp / "blocker/data";
    DataFolder folder("com.example.app", wanted);
    RecordingLogSink log;
    EXPECT_EQ(folder.Path(), wanted);
    EXPECT_EQ(folder.Path(), wanted);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].text.find(wanted.string()), std::string::npos) << log.Lines()[0].text;
}

}  // namespace
}  // namespace platform
