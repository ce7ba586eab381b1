// The one file reader and the checked writer: what they refuse, what they read, and failures that are
// reported instead of files cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/services/FileAccess.h"
#include "support/EngineFixture.h"

namespace platform {
namespace {

using testing_support::TempDir;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileAccessTest, ReadsRegularFilesUpToTheCapAndRefusesAnythingElseWithoutBlocking) {
    TempDir dir;
    std::ofstream(dir.File("sixteen")) << "0123456789abcdef";
    std::ofstream(dir.File("seventeen")) << "0123456789abcdefg";
    std::ofstream(dir.File("empty"));
    std::filesystem::create_symlink(dir.File("sixteen"), dir.File("link"));
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Row {
        std::string name;
        std::string path;
        FileFailure failure;
        std::string error;
    };
    const Row rows[] = {
        {"exactly the cap", dir.File("sixteen"), FileFailure::None, ""},
        {"one byte over", dir.File("seventeen"), FileFailure::TooLarge, "larger than the 16 bytes allowed"},
        {"empty", dir.File("empty"), FileFailure::None, ""},
        {"a link to a file", dir.File("link"), FileFailure::None, ""},
        {"missing", dir.File("missing"), FileFailure::NotFound, "no such file"},
        {"a folder", dir.File("folder"), FileFailure::NotRegular, "a directory, not a file"},
        {"a FIFO with no writer", dir.File("fifo"), FileFailure::NotRegular, "a pipe, not a regular file"},
        {"an endless device", "/dev/zero", FileFailure::NotRegular, "a device, not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRead read = ReadFileCapped(row.path, 16);
        EXPECT_EQ(read.ok, row.failure == FileFailure::None);
        EXPECT_EQ(read.failure, row.failure);
        EXPECT_EQ(read.error, row.error);
        EXPECT_EQ(read.bytes, read.ok ? Contents(row.path) : "");
    }
}

TEST(FileAccessTest, ACheckedWriteReplacesTheFileWholeOrLeavesItAlone) {
    TempDir dir;
    std::string path = dir.File("picture.png");
    std::string error;
    ASSERT_TRUE(WriteFileChecked(path, "first", error)) << error;
    ASSERT_TRUE(WriteFileChecked(path, "second", error)) << error;
    EXPECT_EQ(Contents(path), "second");

    EXPECT_FALSE(WriteFileChecked("/dev/full", "bytes", error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_FALSE(WriteFileChecked(dir.Path().string(), "bytes", error));
    EXPECT_EQ(error, "a directory, not a file");

    // Under a file-size limit (in a child, so the test keeps none) the write fails and the old file stays.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        bool refused = !WriteFileChecked(path, std::string(10000, 'x'), why) && why == "File too large";
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write was not reported";
    EXPECT_EQ(Contents(path), "second");
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST(FileAccessTest, OutputPathsAreCheckedBeforeARunAndInputsKnownByTheirInode) {
    TempDir dir;
    std::ofstream(dir.File("layer.wav")) << "RIFF";
    std::filesystem::create_hard_link(dir.File("layer.wav"), dir.File("same.wav"));
    std::ofstream(dir.File("copy.wav")) << "RIFF";
    struct Row {
        std::string name;
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {"a new file", dir.File("out.wav"), ""},
        {"an existing file", dir.File("copy.wav"), ""},
        {"a folder", dir.Path().string(), "a directory, not a file"},
        {"in a missing folder", dir.File("missing/out.wav"),
         "the folder " + dir.File("missing") + " does not exist"},
        {"under a file", dir.File("copy.wav/out.wav"), dir.File("copy.wav") + " is not a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_EQ(CheckOutputPath(row.path, error), row.error.empty());
        EXPECT_EQ(error, row.error);
    }
    EXPECT_TRUE(IsSameFile(dir.File("layer.wav"), dir.File("same.wav")));
    EXPECT_TRUE(IsSameFile(dir.File("layer.wav"), dir.File("./layer.wav")));
    EXPECT_FALSE(IsSameFile(dir.File("layer.wav"), dir.File("copy.wav")));
    EXPECT_FALSE(IsSameFile(dir.File("layer.wav"), dir.File("missing.wav")));
}

}  // namespace
}  // namespace platform
