// The real program against hostile inputs and failing outputs: files that are not files, recordings that
// would overwrite an input or a file the program keeps, links and pipes planted in the data folder, a
// second instance on one data folder, signals in the middle of a run, and writes that fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Sanitizers.h"
#include "promo/PromoTestSupport.h"
#include "support/AudioTestSupport.h"
#include "support/RunProgram.h"
#include "support/VirtualDisplay.h"

namespace {

using testing_support::ChildProcess;
using testing_support::ProgramResult;
using testing_support::QuotedPath;
using testing_support::ReadWav;
using testing_support::RunProgram;
using testing_support::RunProgramAfter;
using testing_support::TempDir;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that cannot be opened gives an empty string, not an error, so comparing before with after
// also works for a file that is there neither time.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks at the entry itself and does not follow a link, so a link to a regular file is told apart
// from a regular file. An absent path gives a type of its own and no exception.
std::filesystem::file_type KindAt(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type();
}

// The temporary file a write to `target` is going to until it is put in place; empty when there is none.
std::string TemporaryOf(const std::string& target) {
    std::filesystem::path path(target);
    // For "mix.wav" the prefix is ".mix.wav.tmp-"; what follows differs from write to write, so
    // the folder has to be searched.
    const std::string prefix = "." + path.filename().string() + ".tmp-";
    std::error_code ec;
    // The program may create, rename or remove files while this loop runs, so errors go into ec
    // and end the search instead of throwing.
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().starts_with(prefix)) return it->path().string();
    return "";
}

// Every file under `folder` with its kind, size, time and bytes, to show that nothing was touched.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info {};
        // lstat describes a link itself, not its target, so a link swapped for a file changes the
        // snapshot.
        lstat(entry.path().c_str(), &info);
        // The time goes down to nanoseconds, so a file rewritten with the same bytes would still
        // show as touched.
        std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        // Only regular files are read; opening a FIFO that has no writer would block the test.
        if (S_ISREG(info.st_mode)) state += " " + Contents(entry.path().string());
        files[entry.path().string()] = state;
    }
    return files;
}

TEST(HostileInput, FilesThatAreNotFilesAreRefusedWithTheReason) {
    TempDir dir;
    // With no writer on the other end, a plain open for reading would wait for ever, so the
    // program has to look at the kind of file before it opens it.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    std::ofstream(dir.File("home.json")) << R"({"identifier": "../../.."})";
    std::ofstream(dir.File("slash.json")) << R"({"identifier": "/tmp/elsewhere"})";
    struct Row {
        std::string name;
        std::string arguments;
        int exitCode;
        std::string line;
    };
    const std::string folder = dir.Path().string();
    // The refusals must come before any reading: /dev/zero never reaches an end, so a loader that
    // first read the whole file would not return. The two identifier rows are valid JSON whose
    // value would lead out of the usual folder if it were used as part of a path.
    const Row rows[] = {
        {"config is a folder", "--config " + QuotedPath(folder), 2,
         "Configuration file " + folder + ": a directory, not a file"},
        {"config never ends", "--config /dev/zero", 2,
         "Configuration file /dev/zero: a device, not a regular file"},
        {"config is a FIFO", "--config " + QuotedPath(dir.File("fifo")), 2,
         "Configuration file " + dir.File("fifo") + ": a pipe, not a regular file"},
        {"script is a folder", "--script " + QuotedPath(folder), 2,
         "cannot read the script " + folder + ": a directory, not a file"},
        {"script never ends", "--script /dev/zero", 2,
         "cannot read the script /dev/zero: a device, not a regular file"},
        {"identifier climbs out", "--config " + QuotedPath(dir.File("home.json")), 2,
         "\"identifier\" must be a reverse-domain name"},
        {"identifier is a path", "--config " + QuotedPath(dir.File("slash.json")), 2,
         "\"identifier\" must be a reverse-domain name"},
        {"data folder is a file", "--data-dir " + QuotedPath(dir.File("home.json")), 2,
         "Data folder: could not create " + dir.File("home.json")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's arguments come last, so the final row's own --data-dir takes the place of the
        // one given here, as its expected message shows.
        ProgramResult result = RunProgram("--headless --seconds 0.1 --data-dir " +
                                          QuotedPath(dir.File("data")) + " " + row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE(Contains(result.output, row.line)) << result.output;
    }
}

TEST(HostileInput, DataFilesThatAreNotFilesAreSkippedWithALineAndTheRunGoesOn) {
    // The data folder's own files (the preferences, the consent answer) replaced by a pipe, which would
    // block the start for ever, or by a folder.
    for (const std::string kind : {"pipe", "directory"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        std::filesystem::create_directory(dir.File("data"));
        // Both files are replaced in the same run, so the program has to get past the first to
        // report the second.
        for (const char* name : {"data/preferences.json", "data/consent.json"}) {
            if (kind == "pipe")
                ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0600), 0);
            else
                std::filesystem::create_directory(dir.File(name));
        }
        const std::string reason = kind == "pipe" ? "a pipe, not a regular file" : "a directory, not a file";
        ProgramResult result =
            RunProgram("--headless --seconds 0.5 --data-dir " + QuotedPath(dir.File("data")));
        // A bad file named by an option ends the run with 2, but these are the program's own files
        // and it can go on without them.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(
            Contains(result.output, "could not read " + dir.File("data/preferences.json") + ": " + reason))
            << result.output;
        EXPECT_TRUE(Contains(result.output, "Could not read the consent answer " +
                                                dir.File("data/consent.json") + ": " + reason +
                                                "; asking again"))
            << result.output;
    }
}

TEST(HostileInput, ScriptErrorsNameTheFilesOwnLineAndQuoteAShortEscapedExcerpt) {
    TempDir dir;
    // The bad word stands on the fifth line: a command, a comment, a command, a blank line, then
    // this one. Comments and blank lines must be counted, or the message would point at the wrong
    // place. The word opens with an escape sequence that clears a terminal if it is printed raw.
    std::ofstream(dir.File("script.txt"))
        << "12 tap 0\n# a comment\n13 tap 1\n\n14 \x1b[2J" << std::string(5000, 'z') << "\n";
    ProgramResult result = RunProgram("--headless --demo --script " + QuotedPath(dir.File("script.txt")) +
                                      " --data-dir " + QuotedPath(dir.File("data")));
    EXPECT_EQ(result.exitCode, 2);
    // The escape byte is expected as four visible characters, a backslash followed by x1b.
    EXPECT_TRUE(Contains(result.output, dir.File("script.txt") + ", line 5: unknown verb \"\\x1b[2Jzzzz"))
        << result.output;
    // The limit covers the whole output, path included, so the excerpt has to be cut short.
    EXPECT_LT(result.output.size(), 300u) << "the 5000-byte word is not echoed whole";
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << "no raw control bytes";
}

TEST(HostileInput, MoreLayersThanTheStageHasCatsAreLeftOutWithOneLine) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("layers"));
    // Five more than the stage takes. The numbers are padded to two digits, so the order by name
    // is the order by number and the first 40 are 00 to 39.
    for (int i = 0; i < 45; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "layers/%02d.wav", i);
        testing_support::WriteWav(dir.File(name), std::vector<float>(2 * 12000, 0.1f));
    }
    ProgramResult result = RunProgram("--headless --seconds 1 --tracks " + QuotedPath(dir.File("layers")) +
                                      " --data-dir " + QuotedPath(dir.File("data")));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Contains(result.output, "holds 45 audio files; the stage takes the first 40 by name"))
        << result.output;
    EXPECT_TRUE(Contains(result.output, "Song layers: 40 from")) << result.output;
    // The surplus must be dropped before playback, not turned away later for want of a voice.
    EXPECT_FALSE(Contains(result.output, "voices are in use")) << result.output;
}

TEST(HostileOutput, OutputsOntoAnInputAreRefusedAndTheInputKept) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("layers"));
    const std::string layer = dir.File("layers/01.wav");
    testing_support::WriteWav(layer, std::vector<float>(2 * 24000, 0.3f));
    // A hard link is a second name for the same file, and resolving the path does not reveal it;
    // the program has to compare the files themselves.
    std::filesystem::create_hard_link(layer, dir.File("alias.wav"));
    const std::string before = Contents(layer);
    const std::string script = dir.File("script.txt");
    // No test step creates this file, so finding it after a run means that a refused run wrote it.
    const std::string mix = dir.File("mix.wav");
    struct Row {
        std::string name;
        std::string scriptText;  // empty: no script
        std::string arguments;
        std::string line;
    };
    const Row rows[] = {
        {"recording onto a layer", "", "--record " + QuotedPath(layer), "one of the run's inputs"},
        {"recording onto a hard link to a layer", "", "--record " + QuotedPath(dir.File("alias.wav")),
         "one of the run's inputs"},
        {"screenshot onto a layer", "", "--screenshot " + QuotedPath(layer), "one of the run's inputs"},
        {"script screenshot onto a layer", "0.5 screenshot " + layer + "\n", "",
         "The screenshot of script line 1 " + layer + " is " + layer + ", one of the run's inputs"},
        {"script screenshot onto the script", "# shoot\n0.5 screenshot " + script + "\n", "",
         "The screenshot of script line 2 " + script + " is " + script + ", one of the run's inputs"},
        {"script screenshot onto the recording", "0.5 screenshot " + mix + "\n",
         "--record " + QuotedPath(mix),
         "The recording and the screenshot of script line 1 are the same file " + mix},
        {"screenshot onto the recording by another name", "", "--record mix.wav --screenshot ./mix.wav",
         "The recording and the screenshot are the same file mix.wav"},
        {"script screenshot into a missing folder", "0.5 screenshot " + dir.File("none/shot.png") + "\n", "",
         "Could not save the screenshot " + dir.File("none/shot.png") + ": the folder " + dir.File("none") +
             " does not exist"},
    };
    // Relative names are taken from the test's folder.
    const auto previousFolder = std::filesystem::current_path();
    // The child process inherits this folder, which gives the row with "mix.wav" and "./mix.wav"
    // its meaning.
    std::filesystem::current_path(dir.Path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string arguments = row.arguments;
        // A row without script text leaves the file of an earlier row alone and does not pass
        // --script.
        if (!row.scriptText.empty()) {
            std::ofstream(script) << row.scriptText;
            arguments += " --script " + QuotedPath(script);
        }
        // Taken after the row has written its script, so the check below sees only what the
        // program did to it. Before the first script exists, both readings are empty and equal.
        const std::string scriptBefore = Contents(script);
        ProgramResult result =
            RunProgram("--headless --seconds 1 --tracks " + QuotedPath(dir.File("layers")) + " " + arguments +
                       " --data-dir " + QuotedPath(dir.File("data")));
        // Exit code 1 means that an output was refused; bad options and unreadable inputs give 2.
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(Contains(result.output, row.line)) << result.output;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both WAV files byte by byte on
        // a failure.
        EXPECT_TRUE(Contents(layer) == before) << "the layer was written over";
        EXPECT_TRUE(Contents(script) == scriptBefore) << "the script was written over";
        EXPECT_FALSE(std::filesystem::exists(mix)) << "nothing is written by a refused run";
    }
    // The current folder belongs to the whole process, so it is put back before the TempDir goes
    // out of scope and other tests run.
    std::filesystem::current_path(previousFolder);
}

TEST(HostileOutput, AnOutputNamedForAnotherFormatIsWrittenWithAWarning) {
    TempDir dir;
    ProgramResult result =
        RunProgram("--headless --seconds 0.1 --data-dir " + QuotedPath(dir.File("data")) + " --screenshot " +
                   QuotedPath(dir.File("shot.JPG")) + " --record " + QuotedPath(dir.File("mix.au")));
    // A misleading name costs a warning only; the files are written under the names asked for.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Contains(result.output, "The screenshot " + dir.File("shot.JPG") +
                                            " is written as PNG data whatever its name says"))
        << result.output;
    EXPECT_TRUE(Contains(result.output, "The recording " + dir.File("mix.au") +
                                            " is written as WAV data whatever its name says"))
        << result.output;
    // A PNG file starts with one non-text byte followed by the letters PNG, so the check skips the
    // first byte.
    EXPECT_EQ(Contents(dir.File("shot.JPG")).substr(1, 3), "PNG");
}

TEST(HostileOutput, FailedWritesFailTheRunWithTheReason) {
    TempDir dir;
    const std::string data = " --data-dir " + QuotedPath(dir.File("data"));
    struct Row {
        std::string name;
        int limitKiB;  // 0: none
        std::string arguments;
        std::string line;
    };
    // The first two rows fail on the path alone; the other two start writing and run into a limit.
    // Three seconds of sound at 48000 frames of 8 bytes come to 1,152,000 bytes, well past the
    // recording's limit.
    const Row rows[] = {
        {"screenshot onto a device", 0, "--screenshot /dev/full",
         "Could not save the screenshot /dev/full: a device, not a regular file"},
        {"screenshot into a missing folder", 0, "--screenshot " + QuotedPath(dir.File("none/shot.png")),
         "Could not save the screenshot " + dir.File("none/shot.png") + ": the folder " + dir.File("none") +
             " does not exist"},
        {"screenshot over the size limit", 20, "--screenshot " + QuotedPath(dir.File("shot.png")),
         "Could not save the screenshot " + dir.File("shot.png") + ": File too large"},
        {"recording over the size limit", 200, "--record " + QuotedPath(dir.File("mix.wav")),
         "Could not write the recording " + dir.File("mix.wav") + ": File too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string arguments = "--headless --seconds 3 " + row.arguments + data;
        // The shell sets the limit and the program inherits it. A write past it raises SIGXFSZ,
        // whose default action kills the process; the reason "File too large" can be reported only
        // if the program survives that signal and gets the error from the write.
        ProgramResult result = RunProgramAfter(
            row.limitKiB ? "ulimit -f " + std::to_string(row.limitKiB) + "; " : "", arguments);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(Contains(result.output, row.line)) << result.output;
        EXPECT_FALSE(Contains(result.output, "Screenshot saved")) << result.output;
    }
    // The two failures end differently: a partial picture is of no use and is removed, while a
    // partial recording is kept and must still open.
    EXPECT_FALSE(std::filesystem::exists(dir.File("shot.png"))) << "no cut-short picture is left";
    auto wav = ReadWav(dir.File("mix.wav"));
    EXPECT_GT(wav.Frames(), 0) << "what fit under the limit is a readable file";
}

TEST(HostileOutput, SignalsMidRunLeaveARecordingThatReadsToTheEnd) {
    struct Row {
        const char* name;
        int signal;
    };
    // The first three can be handled by the program, so they must end the run in good order.
    // SIGKILL cannot be caught and shows what is on disk when no closing code runs.
    const Row rows[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGPIPE", SIGPIPE}, {"SIGKILL", SIGKILL}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string wavPath = dir.File("mix.wav");
        // The run is far longer than the test waits, so it is the signal that ends it.
        ChildProcess program({CATSTAGE_BINARY, "--headless", "--seconds", "100000", "--record", wavPath,
                              "--data-dir", dir.File("data")},
                             dir.File("log.txt"));
        // Wait until a few seconds of audio are on disk, in the file the recording goes to until its end.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Until the recording is started TemporaryOf returns an empty path, file_size reports an
        // error, and the size counts as 0.
        auto onDisk = [&] {
            std::error_code ec;
            auto size = std::filesystem::file_size(TemporaryOf(wavPath), ec);
            return ec ? 0 : size;
        };
        // A second is 48000 frames of 8 bytes, 384000 bytes, so this waits for about four seconds
        // of sound. The checks below ask for only two, which leaves room for a header that lags
        // behind the data. If the deadline passes, the loop ends and those checks fail with the
        // log.
        while (onDisk() < 4 * 384000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int status = program.Stop(row.signal);
        std::string log = Contents(dir.File("log.txt"));
        if (row.signal == SIGKILL) {
            // Killed outright: nothing takes the recording's name, and the file it went to reads up to at
            // most a second before the end.
            EXPECT_FALSE(std::filesystem::exists(wavPath));
            std::string unfinished = TemporaryOf(wavPath);
            ASSERT_FALSE(unfinished.empty()) << log;
            auto wav = ReadWav(unfinished);
            auto bytes = std::filesystem::file_size(unfinished);
            ASSERT_GE(wav.Frames(), 2 * 48000) << log;
            // The file is 94 bytes plus 8 for each frame. The header may not claim more than is
            // there: 96000 frames need at least 768094 bytes.
            EXPECT_LE(94 + static_cast<std::uintmax_t>(wav.Frames()) * 8, bytes);
            // The other side of the bound: the data may run ahead of the header by at most 48000 +
            // 8192 frames, which is 449536 bytes.
            EXPECT_GE(94 + static_cast<std::uintmax_t>(wav.Frames() + 48000 + 8192) * 8, bytes);
            continue;
        }
        auto wav = ReadWav(wavPath);
        auto bytes = std::filesystem::file_size(wavPath);
        ASSERT_GE(wav.Frames(), 2 * 48000) << log;
        EXPECT_EQ(TemporaryOf(wavPath), "") << "the recording was put in place";
        // A normal exit shows that the program handled the signal and ended by itself; otherwise
        // there would be no exit code to read below.
        ASSERT_TRUE(WIFEXITED(status)) << "the program died of the signal\n" << log;
        // Follows the shell's convention of 128 plus the signal number: 130 for SIGINT, 143 for
        // SIGTERM, 141 for SIGPIPE.
        EXPECT_EQ(WEXITSTATUS(status), 128 + row.signal) << log;
        EXPECT_TRUE(Contains(log, std::string("Stopped by ") + row.name)) << log;
        EXPECT_EQ(94 + static_cast<std::uintmax_t>(wav.Frames()) * 8, bytes)
            << "the header counts every frame";
        EXPECT_EQ(wav.Frames() % 1024, 0) << "whole blocks, closed at the end of a frame";
    }
}

// Waits until the recording to `path` holds at least `bytes`; false after `seconds`.
bool WaitForRecordedBytes(const std::string& path, std::uintmax_t bytes, int seconds) {
    // The steady clock keeps the deadline right even if the system time is changed meanwhile.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // An error means that the temporary file is not there yet, or has just gone; both count as
        // "not yet" and the loop tries again.
        auto size = std::filesystem::file_size(TemporaryOf(path), ec);
        if (!ec && size >= bytes) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(HostileOutput, AWindowedRunStoppedBySignalClosesItsRecordingAndLeaksNothingOfOurs) {
    // Only a machine without Xvfb skips the test. Where it is installed, a server that does not
    // start is a failure, so the test cannot drop out unnoticed.
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "needs Xvfb";
    TempDir dir;
    testing_support::VirtualDisplay xserver(800, 1100, dir.File("xvfb.log"));
    ASSERT_TRUE(xserver.Ok()) << "the X server did not start";

    // No sound device: the off-line output is pulled once a frame. In a sanitizer build the leak check runs
    // with the library suppressions only, and the pictures are drawn without GL: the GL driver is unloaded
    // before the check, so the leaks it keeps could not be told from ours.
    std::vector<std::string> environment = {"DISPLAY=" + xserver.Name(), "SDL_AUDIODRIVER=no-such-driver"};
#ifdef CATSTAGE_ADDRESS_SANITIZER
    // Turned on explicitly here, as other tests that open a window switch the leak check off.
    environment.push_back("ASAN_OPTIONS=detect_leaks=1");
    environment.push_back("LSAN_OPTIONS=suppressions=" + std::string(CATSTAGE_TEST_DIR) + "/lsan.supp");
    environment.push_back("SDL_RENDER_DRIVER=software");
#endif
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        std::string wavPath = dir.File("mix.wav");
        // Both passes use the same name, so the first recording is removed; otherwise the second
        // pass could succeed by reading the old file.
        std::filesystem::remove(wavPath);
        // Neither --headless nor --seconds is given, so the program opens a window on the virtual
        // display and runs until it is signalled.
        ChildProcess program({CATSTAGE_BINARY, "--config", testing_support::StageOnlyConfigPath(), "--record",
                              wavPath, "--data-dir", dir.File("data")},
                             dir.File("log.txt"), environment);
        // Waits for 384094 bytes, the header and one second of sound, so the signal arrives while
        // the recording is being written. The two minutes allow for slow sanitizer builds.
        ASSERT_TRUE(WaitForRecordedBytes(wavPath, 94 + 48000 * 8, 120)) << Contents(dir.File("log.txt"));
        int status = program.Stop(signal);
        std::string log = Contents(dir.File("log.txt"));
        ASSERT_TRUE(WIFEXITED(status)) << log;
        // Differs from the headless run, which exits with 128 plus the signal number.
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a window takes the signal as a request to quit\n" << log;
        EXPECT_FALSE(Contains(log, "LeakSanitizer")) << log;
        auto wav = ReadWav(wavPath);
        // The one second waited for must still be there once the file has been closed and renamed.
        EXPECT_GE(wav.Frames(), 48000) << log;
        EXPECT_EQ(94 + static_cast<std::uintmax_t>(wav.Frames()) * 8, std::filesystem::file_size(wavPath))
            << "the header counts every frame";
    }
}

TEST(HostileOutput, LinksAndPipesPlantedInTheDataFolderAreNeitherFollowedNorWaitedOn) {
    // The names a writer with fixed temporary names would open (the preferences' and the consent answer's),
    // and the catalogue cache itself, as links to files outside the folder, links to nothing, or FIFOs with
    // no reader (which block an open for writing for good).
    promo_test::CatalogueServer server;
    server.ServeSample();
    // Starts from the shipped configuration and turns its addresses to the test's own server, so
    // the run fetches a real catalogue and has something to write to the cache.
    std::ifstream in(std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/config/catstage.json");
    nlohmann::json config = nlohmann::json::parse(in);
    // Gives the consent answer without a player, so that consent.json is written in a headless
    // run.
    config["consent"]["headlessAnswer"] = "consent";
    config["services"]["catalogueBase"] = server.server.Url("");
    config["services"]["visitCounterBase"] = server.server.Url("");
    for (const char* stat : {"android_stat", "ios_stat"})
        config["zorvikConfig"][stat] = server.server.Url("/stat");
    config["network"] = "lan";
    // The first two are names the program must not use at all; the third is a file it does write,
    // so there the planted entry is right in its way.
    const char* planted[] = {"preferences.json.tmp", "consent.json.tmp", "crosspromo.json"};
    for (const std::string kind : {"link to a file", "dangling link", "FIFO"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        std::ofstream(dir.File("config.json")) << config.dump(2);
        const std::string data = dir.File("data");
        std::filesystem::create_directory(data);
        for (const std::string name : planted) {
            const std::string at = data + "/" + name, outside = dir.File("outside-" + name);
            // A FIFO sits in the data folder itself and has no counterpart outside, so the link
            // steps are skipped.
            if (kind == "FIFO") {
                ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
                continue;
            }
            // Only this kind gets a target. For the dangling link the target stays absent, and a
            // write that followed the link would create it, which is checked after the run.
            if (kind == "link to a file") std::ofstream(outside) << "keep me";
            std::filesystem::create_symlink(outside, at);
        }
        // Paced to real time, the run lasts two seconds, long enough for the local server's
        // answers to arrive; an unpaced run would be over much sooner.
        ChildProcess program({CATSTAGE_BINARY, "--headless", "--realtime", "--seconds", "2", "--config",
                              dir.File("config.json"), "--data-dir", data},
                             dir.File("log.txt"));
        int status = program.WaitExit(60);
        std::string log = Contents(dir.File("log.txt"));
        // A status of -1 means that the program is still running after 60 seconds, most likely
        // stuck opening a FIFO for writing.
        if (status == -1) {
            for (const std::string name : planted) {
                // Opening the reading end without blocking succeeds at once and releases a writer
                // that waits in open, so the child can go on and be collected before the test
                // fails. Entries that cannot be opened give a negative number and are passed over.
                int unblock = open((data + "/" + name).c_str(), O_RDONLY | O_NONBLOCK);
                if (unblock >= 0) close(unblock);
            }
            status = program.WaitExit(10);
            FAIL() << "the run blocked\n" << log;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
        for (const std::string name : planted) {
            SCOPED_TRACE(name);
            const std::string outside = dir.File("outside-" + name);
            if (kind == "link to a file")
                EXPECT_EQ(Contents(outside), "keep me") << "written through the link";
            else
                EXPECT_FALSE(std::filesystem::exists(outside)) << "created through the link";
        }
        // KindAt does not follow links, so this asks for a real file at the final name.
        EXPECT_EQ(KindAt(data + "/preferences.json"), std::filesystem::file_type::regular) << log;
        EXPECT_TRUE(Contains(Contents(data + "/preferences.json"), "\"version\"")) << log;
        EXPECT_EQ(nlohmann::json::parse(Contents(data + "/consent.json"), nullptr, false).value("choice", ""),
                  "consent")
            << log;
        // The cache is treated by kind: a pipe is reported and left as it is, while a link gives
        // way to a new file. Renaming onto a link replaces the link and leaves its target alone,
        // which is why the "keep me" check above can hold.
        if (kind == "FIFO") {
            EXPECT_TRUE(Contains(log, "Crosspromo cache cannot be written: " + data +
                                          "/crosspromo.json: a pipe, not a regular file"))
                << log;
            EXPECT_EQ(KindAt(data + "/crosspromo.json"), std::filesystem::file_type::fifo);
        } else {
            EXPECT_EQ(KindAt(data + "/crosspromo.json"), std::filesystem::file_type::regular)
                << "the link is replaced by the cache";
            // The name comes from the sample catalogue, so the cache holds what the server sent
            // and not an empty file.
            EXPECT_TRUE(Contains(Contents(data + "/crosspromo.json"), "Moon Hop")) << log;
        }
    }
}

TEST(HostileOutput, ASecondInstanceOnOneDataFolderQuitsWithoutTouchingItAndLeftoversGoAtTheNextStart) {
    TempDir dir;
    const std::string data = dir.File("data");
    std::filesystem::create_directories(data + "/images");
    // What a run killed in the middle of its writes leaves: unfinished temporary files.
    std::ofstream(data + "/.preferences.json.tmp-Ab12Cd") << "{\"half";
    std::ofstream(data + "/images/.moon.png.tmp-xY9zQ1") << "\x89PN";
    // Stays alive in real time and holds the data folder while the second instance is tried.
    ChildProcess first(
        {CATSTAGE_BINARY, "--headless", "--realtime", "--seconds", "100000", "--data-dir", data},
        dir.File("first.txt"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The preferences file serves as the sign that the first instance has started; the leftovers
    // must have been removed and logged by then.
    while (!std::filesystem::exists(data + "/preferences.json") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(data + "/preferences.json")) << Contents(dir.File("first.txt"));
    // Each folder is reported with its own count, so the file in "images" has a line apart from
    // the one in the data folder.
    EXPECT_TRUE(Contains(Contents(dir.File("first.txt")),
                         "Removed 1 unfinished temporary file left in " + data + " by an earlier run"));
    EXPECT_TRUE(Contains(Contents(dir.File("first.txt")), "Removed 1 unfinished temporary file left in " +
                                                              data + "/images by an earlier run"));
    EXPECT_FALSE(std::filesystem::exists(data + "/.preferences.json.tmp-Ab12Cd"));

    // Planted after the first instance has done its tidying. A second instance that removed
    // leftovers before it checked the lock would delete a file the first could still be writing.
    std::ofstream(data + "/.consent.json.tmp-Qq1234") << "first run's own";
    const auto before = Snapshot(data);
    ProgramResult second = RunProgram("--headless --seconds 1 --record " + QuotedPath(dir.File("mix.wav")) +
                                      " --data-dir " + QuotedPath(data));
    EXPECT_NE(second.exitCode, 0) << second.output;
    EXPECT_TRUE(Contains(second.output, "Data folder " + data + ": another instance is running with it"))
        << second.output;
    // Compares kinds, sizes, times and bytes, so even a file rewritten unchanged would be noticed.
    EXPECT_EQ(Snapshot(data), before) << "the second instance touched the folder";
    // The recording lies outside the data folder, yet it must not be started either: the lock is
    // checked before any output is made.
    EXPECT_FALSE(std::filesystem::exists(dir.File("mix.wav")));

    int status = first.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << Contents(dir.File("first.txt"));
    // Shows two things at once: the folder is free again after the first instance has ended, and
    // the planted leftover is now removed because no one else can be using it.
    ProgramResult third = RunProgram("--headless --seconds 0.5 --data-dir " + QuotedPath(data));
    EXPECT_EQ(third.exitCode, 0) << "the lock goes with its holder\n" << third.output;
    EXPECT_FALSE(std::filesystem::exists(data + "/.consent.json.tmp-Qq1234"));
}

TEST(HostileOutput, OutputsOntoTheFilesTheProgramKeepsAreRefusedAndTheFilesKept) {
    TempDir dir;
    const std::string data = dir.File("data");
    std::filesystem::create_directories(data + "/images");
    // The text in these files is no valid JSON or picture, which does not matter: a refused run
    // has to leave them byte for byte as they are.
    for (const char* name : {"consent.json", "crosspromo.json", "images/moon.png"})
        std::ofstream(data + "/" + name) << "kept " << name;
    std::ofstream(data + "/preferences.json") << R"({"music": 1})";
    std::filesystem::create_symlink(data, dir.File("alias"));
    struct Row {
        std::string name;
        std::string arguments;
        std::string file;
    };
    // Each row gives the path as typed and the file it really means. The last goes through a link
    // and a "..": alias/images/../preferences.json leads to preferences.json in the data folder,
    // and the message must name that file. The lock is refused too, though nothing the user made
    // is in it.
    const Row rows[] = {
        {"recording onto the preferences", "--record " + QuotedPath(data + "/preferences.json"),
         "preferences.json"},
        {"screenshot onto the consent answer", "--screenshot " + QuotedPath(data + "/consent.json"),
         "consent.json"},
        {"export onto the catalogue cache", "--export " + QuotedPath(data + "/crosspromo.json"),
         "crosspromo.json"},
        {"recording onto an icon", "--record " + QuotedPath(data + "/images/moon.png"), "images/moon.png"},
        {"screenshot onto the lock", "--screenshot " + QuotedPath(data + "/instance.lock"), "instance.lock"},
        {"by another spelling", "--record " + QuotedPath(dir.File("alias/images/../preferences.json")),
         "preferences.json"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken again for each row, because an earlier run may have left its lock file in the
        // folder.
        const auto before = Snapshot(data);
        ProgramResult result =
            RunProgram("--headless --seconds 1 " + row.arguments + " --data-dir " + QuotedPath(data));
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(
            Contains(result.output, "is " + data + "/" + row.file +
                                        ", a file the program keeps in its data folder; choose another file"))
            << result.output;
        auto after = Snapshot(data);
        after.erase(data + "/instance.lock");  // made by the run that took the folder
        // The lock is taken out of both sides: before the first run it is not there, and later
        // runs may touch it. All the other entries must match.
        auto expected = before;
        expected.erase(data + "/instance.lock");
        EXPECT_EQ(after, expected);
    }
}

TEST(HostileOutput, AnExportThatFailsKeepsThePreviousGoodFile) {
    TempDir dir;
    const std::string mix = dir.File("mix.wav");
    // Stands for an earlier export that succeeded; its bytes are what the failed one must leave in
    // place.
    testing_support::WriteWav(mix, std::vector<float>(2 * 4800, 0.25f));
    const std::string before = Contents(mix);
    // The key press comes at 0.5 s, inside the one-second run, with no player needed.
    std::ofstream(dir.File("script.txt")) << "0.5 key 2\n";
    // A pass of the song is 6 MB; the limit lets the start's small files through.
    ProgramResult result = RunProgramAfter(
        "ulimit -f 1000; ", "--headless --seconds 1 --export " + QuotedPath(mix) + " --script " +
                                QuotedPath(dir.File("script.txt")) + " --data-dir " +
                                QuotedPath(dir.File("data")) + testing_support::StageOnlyConfigArgument());
    // A failed export has to show in the exit code as well as in the log, so that a calling script
    // can notice it.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(Contains(result.output, mix + ": File too large")) << result.output;
    EXPECT_TRUE(Contains(result.output, "Nothing was written to " + mix + ": what was there before is kept"))
        << result.output;
    EXPECT_FALSE(Contains(result.output, "Mix exported")) << result.output;
    // Holds only if the new mix goes to a temporary file and takes the name once it is complete;
    // writing straight to the target would have cut the old file short.
    EXPECT_TRUE(Contents(mix) == before) << "the old export was replaced";
    EXPECT_EQ(TemporaryOf(mix), "") << "no temporary file is left behind";
}

}  // namespace
