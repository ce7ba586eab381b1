// The one file reader and the checked writer: what they refuse, what they read, failures that are reported
// instead of files cut short, and links and pipes planted where the writer works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>

#include "platform/services/FileAccess.h"
#include "support/EngineFixture.h"

namespace platform {
namespace {

using testing_support::TempDir;

// Reads the file without the code under test, so it can serve as the reference. It follows links
// and gives an empty string for a file that can't be opened.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs ReadFileCapped with a cap of 16 bytes over files on both sides of the cap and over things
// that are not regular files. A reader that opened the FIFO in the ordinary way would wait forever
// for a writer.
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
    // An empty file is a success with no bytes, not a failure. /dev/zero has no end to reach, so
    // it must be refused for its kind and not for its size.
    const Row rows[] = {
        {"exactly the cap", dir.File("sixteen"), FileFailure::None, ""},
        {"one byte over", dir.File("seventeen"), FileFailure::TooLarge, "larger than the 16 bytes allowed"},
        {"empty", dir.File("empty"), FileFailure::None, ""},
        {"a link to a file", dir.File("link"), FileFailure::None, ""},
        {"a link to a file, links refused", dir.File("link"), FileFailure::NotRegular,
         "a symbolic link, not a regular file"},
        {"missing", dir.File("missing"), FileFailure::NotFound, "no such file"},
        {"a folder", dir.File("folder"), FileFailure::NotRegular, "a directory, not a file"},
        {"a FIFO with no writer", dir.File("fifo"), FileFailure::NotRegular, "a pipe, not a regular file"},
        {"an endless device", "/dev/zero", FileFailure::NotRegular, "a device, not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name selects the link mode, so renaming the "links refused" row would change
        // what it tests.
        FileRead read =
            ReadFileCapped(row.path, 16, row.name.ends_with("links refused") ? Links::Refuse : Links::Follow);
        EXPECT_EQ(read.ok, row.failure == FileFailure::None);
        EXPECT_EQ(read.failure, row.failure);
        EXPECT_EQ(read.error, row.error);
        // A failed read must hand out no bytes, not even the first 16 of a file that is too large.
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

    // Under a file-size limit (in a child, so the test keeps none) the write fails and the old file stays.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process. Ignored, it lets the write fail with EFBIG, whose
        // text is "File too large".
        signal(SIGXFSZ, SIG_IGN);
        // The limit lets the first 4096 of the 10000 bytes through, so the writer has to notice a
        // short write and not just an immediate error.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        bool refused = !WriteFileChecked(path, std::string(10000, 'x'), why) && why == "File too large";
        // _exit ends the child without running the exit handlers and buffer flushes it inherited
        // from the test program. The exit code carries the result back: 0 for the expected
        // refusal, 1 otherwise.
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // WIFEXITED comes first because a child killed by a signal has no meaningful exit status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write was not reported";
    EXPECT_EQ(Contents(path), "second");
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

// The kind of file at `path`, not following a link there.
std::filesystem::file_type KindAt(const std::string& path) {
    // The error_code overload doesn't throw, so a missing path gives a file type to compare and
    // not an exception.
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type();
}

// A link at the target is itself replaced by a regular file, whether or not it leads anywhere.
// Folders, pipes and devices are refused with the reason and stay as they are.
TEST(FileAccessTest, WritesReplaceALinkAtTheTargetAndRefuseWhatIsNotAFileWithoutBlocking) {
    TempDir dir;
    std::ofstream(dir.File("outside")) << "keep me";
    std::filesystem::create_symlink(dir.File("outside"), dir.File("link"));
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling"));
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Row {
        std::string name;
        std::string path;
        std::string error;  // empty: written
    };
    const Row rows[] = {
        {"a link to a file", dir.File("link"), ""},
        {"a dangling link", dir.File("dangling"), ""},
        {"a folder", dir.File("folder"), "a directory, not a file"},
        {"a FIFO with no reader", dir.File("fifo"), "a pipe, not a regular file"},
        {"a device", "/dev/full", "a device, not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The write runs on its own thread so that a blocked one can be noticed. The launch policy
        // forces a real thread; a deferred task would never become ready.
        auto writing = std::async(std::launch::async, [&] {
            std::string error;
            bool written = WriteFileChecked(row.path, "new", error);
            return written ? std::string() : error;
        });
        if (writing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Opening the read end frees a writer stuck on the FIFO. Without it, FAIL would return
            // and destroy the future, whose destructor waits for the thread, and the test would
            // hang after all.
            int unblock = open(row.path.c_str(), O_RDONLY | O_NONBLOCK);
            std::string drained(16, '\0');
            if (unblock >= 0 && read(unblock, drained.data(), drained.size()) >= 0) close(unblock);
            FAIL() << "the write blocked";
        }
        EXPECT_EQ(writing.get(), row.error);
        if (row.error.empty()) {
            EXPECT_EQ(KindAt(row.path), std::filesystem::file_type::regular) << "the link itself is replaced";
            EXPECT_EQ(Contents(row.path), "new");
        }
    }
    EXPECT_EQ(Contents(dir.File("outside")), "keep me") << "written through the link";
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere"))) << "created through the dangling link";
    EXPECT_EQ(KindAt(dir.File("fifo")), std::filesystem::file_type::fifo);
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir.Path())) names.insert(entry.path().filename());
    // The same five names as before the writes, since replacing a link reuses its name.
    EXPECT_EQ(names, (std::set<std::string>{"outside", "link", "dangling", "folder", "fifo"}))
        << "no temporary file is left behind";
}

TEST(FileAccessTest, TemporaryFilesAreFreshPrivateWhenAskedAndTheOnlyOnesRemovedAfterACrash) {
    TempDir dir;
    // A replaced file keeps its mode; a new one gets the one asked for.
    std::string error;
    std::ofstream(dir.File("shared.json")) << "old";
    // Set explicitly so that the umask has no say. 0640 also differs from the 0600 used below, so
    // a writer that gave every file one fixed mode would be caught.
    ASSERT_EQ(chmod(dir.File("shared.json").c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileChecked(dir.File("shared.json"), "new", error)) << error;
    ASSERT_TRUE(WriteFileChecked(dir.File("private.json"), "new", error, 0600)) << error;
    struct stat info {};
    ASSERT_EQ(stat(dir.File("shared.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(dir.File("private.json").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode carries beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Two files begun for one target never share a name, and both name themselves as temporary.
    ReplacingFile first, second;
    // Both are begun before either is finished, so the names have to differ while the two files
    // are in use together.
    ASSERT_TRUE(first.Begin(dir.File("mix.wav"), error)) << error;
    ASSERT_TRUE(second.Begin(dir.File("mix.wav"), error)) << error;
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    std::string name = std::filesystem::path(first.TemporaryPath()).filename();
    EXPECT_TRUE(name.starts_with(".mix.wav.tmp-")) << name;
    EXPECT_TRUE(IsTemporaryName(name)) << name;
    // Nothing may remain of these two, or the count and the list of names at the end would be
    // wrong.
    first.Abandon();
    second.Abandon();

    // What a dead run leaves, beside what looks alike but is not ours.
    std::ofstream(dir.File(".preferences.json.tmp-Ab12Cd")) << "half";
    std::ofstream(dir.File("outside")) << "keep me";
    // The link has a temporary name but leads to a file that must survive: cleaning up removes the
    // link and leaves its target alone. The folder below matches by name too, yet stays because it
    // is a folder.
    std::filesystem::create_symlink(dir.File("outside"), dir.File(".crosspromo.json.tmp-zz99ZZ"));
    std::filesystem::create_directory(dir.File(".folder.tmp-abcdef"));
    // These miss the pattern of a leading dot, the target's name, ".tmp-" and exactly six letters
    // or digits: one has no dot or suffix, and the others have three characters, seven characters
    // and an underscore.
    for (const char* lookalike : {"preferences.json.tmp", ".x.tmp-abc", ".x.tmp-abcdefg", ".x.tmp-ab_def"})
        std::ofstream(dir.File(lookalike)) << "not ours";
    // The two are the half-written preferences file and the link.
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir.Path().string()), 2);
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir.Path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"shared.json", "private.json", "outside", ".folder.tmp-abcdef",
                                            "preferences.json.tmp", ".x.tmp-abc", ".x.tmp-abcdefg",
                                            ".x.tmp-ab_def"}));
    EXPECT_EQ(Contents(dir.File("outside")), "keep me");
}

TEST(FileAccessTest, OutputPathsAreCheckedBeforeARunAndInputsKnownByTheirInode) {
    TempDir dir;
    std::ofstream(dir.File("layer.wav")) << "RIFF";
    // same.wav is a second name for the same inode, while copy.wav has equal bytes in a file of
    // its own. Comparing contents would confuse the two cases.
    std::filesystem::create_hard_link(dir.File("layer.wav"), dir.File("same.wav"));
    std::ofstream(dir.File("copy.wav")) << "RIFF";
    std::filesystem::create_symlink(dir.File("copy.wav"), dir.File("link.wav"));
    ASSERT_EQ(mkfifo(dir.File("fifo.wav").c_str(), 0600), 0);
    struct Row {
        std::string name;
        std::string path;
        std::string error;
    };
    // The last two rows separate a parent folder that is missing from one that is a file, and both
    // messages name the parent, not the output.
    const Row rows[] = {
        {"a new file", dir.File("out.wav"), ""},
        {"an existing file", dir.File("copy.wav"), ""},
        {"a folder", dir.Path().string(), "a directory, not a file"},
        {"a link, which is replaced", dir.File("link.wav"), ""},
        {"a FIFO", dir.File("fifo.wav"), "a pipe, not a regular file"},
        {"a device", "/dev/full", "a device, not a regular file"},
        {"in a missing folder", dir.File("missing/out.wav"),
         "the folder " + dir.File("missing") + " does not exist"},
        {"under a file", dir.File("copy.wav/out.wav"), dir.File("copy.wav") + " is not a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_EQ(CheckOutputPath(row.path, error), row.error.empty());
        // On success the error text must be empty as well.
        EXPECT_EQ(error, row.error);
    }
    EXPECT_TRUE(IsSameFile(dir.File("layer.wav"), dir.File("same.wav")));
    // The spelling differs but the file is the same, so comparing path strings would not be
    // enough.
    EXPECT_TRUE(IsSameFile(dir.File("layer.wav"), dir.File("./layer.wav")));
    EXPECT_FALSE(IsSameFile(dir.File("layer.wav"), dir.File("copy.wav")));
    // A path that doesn't exist is the same as no file; the answer is false, not an error.
    EXPECT_FALSE(IsSameFile(dir.File("layer.wav"), dir.File("missing.wav")));
}

}  // namespace
}  // namespace platform
