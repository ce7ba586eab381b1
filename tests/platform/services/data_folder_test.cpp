/*
 * Checks where DataFolder puts an application's data, when the folder comes into being, how a
 * failure is logged and how the lock keeps a second holder out. Constructing the object touches
 * nothing on disk; asking for the path or taking the lock creates the folder. The tests work in
 * temporary folders and change environment variables through scoped objects, so each row starts
 * from its own settings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // The identifier is appended to a data home but not to an override, which names the folder
    // itself. The trailing slash matters because std::filesystem treats "/srv/cats/" and
    // "/srv/cats" as different paths.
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

    // Removes the parent too, so all three levels a/b/data have to be made again. An object that
    // merely remembered having created the folder would fail here.
    std::filesystem::remove_all(temp / "a");
    EXPECT_EQ(folder.Path(), wanted);
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
}

TEST(DataFolderTest, FailureIsLoggedOnceWithThePath) {
    TempFolder temp;
    // A regular file in place of the parent makes creation fail even for root, which permission
    // bits would not.
    WriteBytes(temp / "blocker", "a file, not a folder");
    const auto wanted = temp / "blocker/data";
    DataFolder folder("com.example.app", wanted);
    RecordingLogSink log;
    // The path is returned even though the folder can't be made, and the second call must not log
    // again.
    EXPECT_EQ(folder.Path(), wanted);
    EXPECT_EQ(folder.Path(), wanted);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].text.find(wanted.string()), std::string::npos) << log.Lines()[0].text;
}

TEST(DataFolderTest, OneHolderAtATimeAndALockFileThatIsNoFileIsRefused) {
    TempFolder temp;
    const auto wanted = temp / "data";
    std::string error;
    {
        DataFolder first("com.example.app", wanted);
        ASSERT_TRUE(first.Lock(error)) << error;
        // Both objects live in one process, so the lock has to conflict between objects. POSIX
        // record locks taken with fcntl belong to the process and would let the second one in.
        DataFolder second("com.example.app", wanted);
        EXPECT_FALSE(second.Lock(error));
        EXPECT_EQ(error, "another instance is running with it");
    }
    DataFolder afterwards("com.example.app", wanted);
    EXPECT_TRUE(afterwards.Lock(error)) << "released with its holder: " << error;

    // A lock file replaced by a link or a FIFO is not opened through or waited on.
    const auto lockFile = temp / "other" / DataFolder::kLockFileName;
    std::filesystem::create_directory(temp / "other");
    WriteBytes(temp / "elsewhere", "keep me");
    std::filesystem::create_symlink(temp / "elsewhere", lockFile);
    DataFolder linked("com.example.app", temp / "other");
    EXPECT_FALSE(linked.Lock(error));
    // This is the system's text for ELOOP, which open reports when it is told not to follow a link
    // and finds one.
    EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos) << error;
    std::filesystem::remove(lockFile);
    // Opening a FIFO can wait for the other end, so a lock attempt that did not guard against this
    // would hang the test.
    ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0);
    EXPECT_FALSE(linked.Lock(error));
    EXPECT_EQ(error, "its lock file " + lockFile.string() + " is not a regular file");
    EXPECT_EQ(services_test::ReadBytes(temp / "elsewhere"), "keep me");
}

}  // namespace
}  // namespace platform
