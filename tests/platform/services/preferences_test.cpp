/*
 * Exercises Preferences against real files: values written through one object are read back
 * through a fresh one on the same path, so the file is checked and not the object's memory. Most
 * cases build a temporary folder, put a file or an obstacle in it, then look at return values,
 * logged lines and raw bytes. Two cases fork a child, one to make a write fail and one to be
 * killed in the middle of writing, and the parent then judges the file left behind. The children
 * report through exit codes or a pipe, because a test failure recorded in a child would not reach
 * the parent.
 */
#include "platform/services/Preferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "platform/core/Log.h"
#include "services_support.h"

namespace platform {
namespace {

using services_test::ReadBytes;
using services_test::ScopedEnvironment;
using services_test::TempFolder;
using services_test::WriteBytes;

// The level must match exactly but the text only has to occur somewhere in the line, so callers
// can ask for a path without fixing the rest of the wording.
bool AnyLineMentions(const RecordingLogSink& log, LogLevel level, const std::string& text) {
    for (const auto& line : log.Lines())
        if (line.level == level && line.text.find(text) != std::string::npos) return true;
    return false;
}

TEST(PreferencesTest, ValuesSurviveARestart) {
    TempFolder folder;
    const auto file = folder / "nested/config/preferences.json";
    {
        // This object is gone before the file is opened again, so the second one can know only
        // what reached the disk.
        Preferences preferences(file);
        EXPECT_FALSE(std::filesystem::exists(file)) << "reading must not create the file";
        // Quotes must be escaped in JSON, and the last bytes are a two-byte and a three-byte UTF-8
        // character, so both escaping and encoding are put to the test.
        EXPECT_TRUE(preferences.SetString("version", "1.2 \"beta\" \xc3\xa9\xe2\x82\xac"));
        EXPECT_TRUE(preferences.SetString("empty", ""));
        EXPECT_TRUE(preferences.SetInt("lowest", INT_MIN));
        EXPECT_TRUE(preferences.SetInt("count", 7));
        EXPECT_TRUE(preferences.SetFloat("volume", 0.1f));
        EXPECT_TRUE(preferences.SetString("gone", "x"));
        EXPECT_TRUE(preferences.DeleteKey("gone"));
        EXPECT_TRUE(preferences.SetInt("count", 8));
    }
    Preferences reopened(file);
    EXPECT_EQ(reopened.GetString("version"), "1.2 \"beta\" \xc3\xa9\xe2\x82\xac");
    EXPECT_TRUE(reopened.HasKey("empty"));
    // A stored empty string is a value like any other; the default must not replace it.
    EXPECT_EQ(reopened.GetString("empty", "default"), "");
    EXPECT_EQ(reopened.GetInt("lowest"), INT_MIN);
    EXPECT_EQ(reopened.GetInt("count"), 8);
    // 0.1f has no exact binary form, so the text in the file needs enough digits to round back to
    // the same float. The comparison is exact on purpose.
    EXPECT_EQ(reopened.GetFloat("volume"), 0.1f) << "a float must come back bit for bit";
    EXPECT_FALSE(reopened.HasKey("gone"));

    // Missing keys and keys of another type give the caller's default.
    EXPECT_EQ(reopened.GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(reopened.GetInt("version", -1), -1);
    // count holds the integer 8, yet GetFloat does not convert it: a value is given out only as
    // the type it was stored with.
    EXPECT_EQ(reopened.GetFloat("count", 2.5f), 2.5f);
    EXPECT_EQ(reopened.GetString("count", "n/a"), "n/a");

    EXPECT_TRUE(reopened.DeleteAll());
    // A fresh object on the same path shows that the deletion reached the file and not just the
    // memory of reopened.
    EXPECT_FALSE(Preferences(file).HasKey("version"));
}

TEST(PreferencesTest, RefusedValuesLeaveTheFileAlone) {
    TempFolder folder;
    const auto file = folder / "preferences.json";
    Preferences preferences(file);
    ASSERT_TRUE(preferences.SetInt("kept", 1));
    const std::string before = ReadBytes(file);

    // Created after the accepted write, so the count of four below covers the refused calls alone,
    // one line for each.
    RecordingLogSink log;
    // JSON has no way to write NaN or infinity, so both are turned down before anything is stored.
    EXPECT_FALSE(preferences.SetFloat("nan", std::nanf("")));
    EXPECT_FALSE(preferences.SetFloat("inf", INFINITY));
    // The bytes ff and fe cannot occur in UTF-8. The next call does the same to a key, which ends
    // in the first byte of a two-byte character.
    EXPECT_FALSE(preferences.SetString("bytes", "\xff\xfe"));
    EXPECT_FALSE(preferences.SetInt("\xc3", 1));
    EXPECT_EQ(log.Lines().size(), 4u);
    EXPECT_FALSE(preferences.HasKey("nan") || preferences.HasKey("inf") || preferences.HasKey("bytes"));
    EXPECT_EQ(ReadBytes(file), before);
}

TEST(PreferencesTest, DamagedFileIsKeptAsideNotOverwritten) {
    struct Row {
        const char* name;
        std::string contents;
    };
    // The array row is valid JSON but not an object, which counts as damage too. The binary row
    // passes its length, since a plain literal would end at the leading zero byte and repeat the
    // empty row.
    const Row rows[] = {
        {"truncated object", "{\"version\": \"1."},
        {"array", "[1, 2]"},
        {"empty file", ""},
        {"binary", std::string("\x00\x01\x02\xff", 4)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const auto file = folder / "preferences.json";
        WriteBytes(file, row.contents);

        // The sink has to exist before the Preferences object, because the warning is expected
        // from the constructor, before any value is asked for.
        RecordingLogSink log;
        Preferences preferences(file);
        EXPECT_TRUE(AnyLineMentions(log, LogLevel::Warning, file.string())) << "the warning names the file";
        EXPECT_FALSE(preferences.HasKey("version"));
        EXPECT_EQ(ReadBytes(file), row.contents) << "loading alone must not touch the damaged file";

        // The first write is the moment the damaged bytes must turn up under the .corrupt name,
        // while the usual name gets a good file with the new value.
        ASSERT_TRUE(preferences.SetInt("count", 3));
        EXPECT_EQ(ReadBytes(folder / "preferences.json.corrupt"), row.contents);
        EXPECT_EQ(Preferences(file).GetInt("count"), 3);
    }
}

TEST(PreferencesTest, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking) {
    TempFolder folder;
    const auto file = folder / "preferences.json";
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    RecordingLogSink log;
    // Opening a FIFO that has no writer blocks for ever unless the reader refuses it first.
    auto loading = std::async(std::launch::async, [&] { return Preferences(file).HasKey("version"); });
    // The time limit turns a hang into a failure. The future returned by std::async waits for its
    // task when destroyed, so the blocked thread has to be released before FAIL leaves the test.
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Opening the write end lets the reader's open return, and closing it again gives the
        // reader end of file. O_NONBLOCK keeps this call from hanging as well: with no reader
        // present it fails, hence the check on the descriptor.
        int unblock = open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) close(unblock);
        FAIL() << "loading the preferences blocked on the FIFO";
    }
    EXPECT_FALSE(loading.get());
    EXPECT_TRUE(AnyLineMentions(log, LogLevel::Warning, file.string() + ": a pipe, not a regular file"));
}

TEST(PreferencesTest, UnusableEntriesAreSkippedAndTheRestLoads) {
    TempFolder folder;
    const auto file = folder / "preferences.json";
    WriteBytes(file, R"({"name": "cat", "list": [1], "flag": true, "big": 99999999999, "ratio": 0.5})");
    RecordingLogSink log;
    Preferences preferences(file);
    EXPECT_EQ(preferences.GetString("name"), "cat");
    EXPECT_EQ(preferences.GetFloat("ratio"), 0.5f);
    EXPECT_FALSE(preferences.HasKey("list") || preferences.HasKey("flag"));
    // 99999999999 is above INT_MAX, 2147483647. The entry is not among the two that are warned
    // about, so the range matters when the value is read as an int.
    EXPECT_EQ(preferences.GetInt("big", -1), -1) << "an integer beyond int gives the default";
    EXPECT_EQ(log.Lines().size(), 2u) << "one warning per skipped entry";
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.json.corrupt"));
}

TEST(PreferencesTest, FailedWriteKeepsTheOldFileAndLogs) {
    TempFolder folder;
    const auto file = folder / "preferences.json";
    Preferences preferences(file);
    ASSERT_TRUE(preferences.SetInt("count", 1));
    const std::string before = ReadBytes(file);

    // A file-size limit below the file's size makes the write fail, even for root; in a child, so the test
    // keeps none.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. With the signal ignored, the write returns an error
        // instead, which is the path to be tested.
        signal(SIGXFSZ, SIG_IGN);
        // The limit is in bytes. Even the tightest text for this value, {"count":1}, takes 11, so
        // the write has to cross it.
        rlimit limit{8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        RecordingLogSink log;
        // _exit skips the destructors and exit handlers the child copied from the parent, so the
        // child cannot clean up or print on the parent's behalf. The codes are explained in the
        // parent's message below.
        if (preferences.SetInt("count", 2)) _exit(10);
        if (log.Lines().size() != 1 || log.Lines()[0].level != LogLevel::Error ||
            log.Lines()[0].text != "Preferences: could not write " + file.string() + ": File too large")
            _exit(11);
        if (preferences.GetInt("count") != 2) _exit(12);  // the value stays in memory for this run
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: written, 11: not logged as it should be, 12: value lost";
    EXPECT_EQ(ReadBytes(file), before);
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder.Path())) ++files;
    // Only preferences.json may be there; a leftover from the failed write would make the count 2.
    EXPECT_EQ(files, 1) << "no temporary file is left behind";

    // The child changed its own copy of the memory and limited only itself, so here count is still
    // 1 and the write can succeed.
    EXPECT_TRUE(preferences.SetInt("count", 2));
    EXPECT_EQ(Preferences(file).GetInt("count"), 2);
}

TEST(PreferencesTest, FolderThatCannotBeCreatedIsLogged) {
    TempFolder folder;
    // A regular file stands where a folder is needed, so creating the path fails whatever rights
    // the user has.
    WriteBytes(folder / "blocker", "a file, not a folder");
    const auto file = folder / "blocker/preferences.json";
    RecordingLogSink log;
    Preferences preferences(file);
    EXPECT_FALSE(preferences.SetString("key", "value"));
    EXPECT_TRUE(AnyLineMentions(log, LogLevel::Error, file.string()));
    // As after a failed write, the value stays usable in memory although SetString returned false.
    EXPECT_EQ(preferences.GetString("key"), "value");
}

TEST(PreferencesTest, DefaultPathFollowsTheConfigFolderRules) {
    struct Row {
        const char* name;
        std::optional<std::string> configHome;
        std::string expected;
    };
    // Only an absolute XDG_CONFIG_HOME counts. A relative, empty or unset one falls back to
    // .config under HOME.
    const Row rows[] = {
        {"config home set", "/xdg/config", "/xdg/config/com.example.app/preferences.json"},
        {"relative config home ignored", "relative/config",
         "/home/cat/.config/com.example.app/preferences.json"},
        {"empty config home ignored", "", "/home/cat/.config/com.example.app/preferences.json"},
        {"config home unset", std::nullopt, "/home/cat/.config/com.example.app/preferences.json"},
    };
    ScopedEnvironment home("HOME", "/home/cat");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set afresh for each row and put back at the end of it; nullopt removes the variable, so
        // the last row does not depend on the user's own setting.
        ScopedEnvironment configHome("XDG_CONFIG_HOME", row.configHome);
        EXPECT_EQ(Preferences::DefaultPath("com.example.app"), row.expected);
    }
}

// One value set per generation; a payload of repeated tokens shows any torn or mixed write.
std::string Payload(int generation) {
    // Whole tokens are added until the length reaches 16384. For generation 0 the token has 13
    // bytes, so 1261 copies give 16393.
    std::string token = "generation " + std::to_string(generation) + ";";
    std::string payload;
    while (payload.size() < 16384) payload += token;
    return payload;
}

// Reads the number from the first token, builds the full payload for it and compares every byte. A
// text that starts as generation 5 and goes on as generation 6 gives -1, and so does a short or an
// empty one.
int GenerationOf(const std::string& payload) {
    int generation = -1;
    if (std::sscanf(payload.c_str(), "generation %d;", &generation) != 1) return -1;
    return payload == Payload(generation) ? generation : -1;
}

[[noreturn]] void WriteGenerationsUntilKilled(const std::filesystem::path& file, int reportFd) {
    Preferences preferences(file);
    // Each child starts from the file the last killed one left, so a lost value shows here as exit
    // code 3 and a mixed payload as code 4.
    if (preferences.GetString("fixed") != "keep me") _exit(3);
    int generation = GenerationOf(preferences.GetString("payload"));
    if (generation < 0) _exit(4);
    for (;;) {
        ++generation;
        if (!preferences.SetString("payload", Payload(generation))) _exit(5);
        // The number is sent only after SetString has returned, so whatever the parent reads from
        // the pipe is a write that must be on disk. A write this small to a pipe is not split, so
        // the parent never gets half a number.
        if (write(reportFd, &generation, sizeof generation) != sizeof generation) _exit(6);
    }
}

TEST(PreferencesTest, KilledWriterAlwaysLeavesTheOldOrTheNewValues) {
    TempFolder folder;
    const auto file = folder / "preferences.json";
    {
        Preferences preferences(file);
        ASSERT_TRUE(preferences.SetString("fixed", "keep me"));
        ASSERT_TRUE(preferences.SetString("payload", Payload(0)));
    }
    int confirmed = 0;
    // The fixed seed gives the same series of delays on each run.
    std::mt19937 timing(1234);
    for (int iteration = 0; iteration < 200; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            WriteGenerationsUntilKilled(file, report[1]);
        }
        // The parent must give up its own write end, or the reading loop after the kill would
        // never see end of file and would block.
        close(report[1]);
        // Wait for the first finished write, so the kill always lands inside the write loop however slow
        // the child is to start (sanitizer builds fork slowly).
        int generation = 0;
        // If the child exits before its first report, read returns 0 and started stays false; the
        // exit code is then shown by the assertion below.
        const bool started = read(report[0], &generation, sizeof generation) == sizeof generation;
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(timing() % 4000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(started && WIFSIGNALED(status))
            << "the writer stopped by itself with code " << WEXITSTATUS(status);

        // Reports still in the pipe outlive the child, so they are drained to find the last write
        // known to be finished.
        confirmed = generation;
        while (read(report[0], &generation, sizeof generation) == sizeof generation) confirmed = generation;
        close(report[0]);

        // Read the file raw as well, so a lenient loader could not hide a damaged file.
        const auto parsed = nlohmann::json::parse(ReadBytes(file), nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << "the file does not parse";
        ASSERT_EQ(parsed.size(), 2u);
        ASSERT_EQ(parsed.value("fixed", ""), "keep me");
        const int onDisk = GenerationOf(parsed.value("payload", ""));
        // The kill can fall between replacing the file and sending the report. If the last report
        // was 41, the file may hold 41 or 42, but neither 40 nor 43.
        ASSERT_GE(onDisk, confirmed) << "a write that returned was lost";
        ASSERT_LE(onDisk, confirmed + 1) << "a generation appeared that was never written";
        confirmed = onDisk;
    }
    // Such a file would mean that one of the children found its starting file damaged and set it
    // aside.
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.json.corrupt"));
}

}  // namespace
}  // namespace platform
