// The WAV recorder's file: a header plain readers take, kept current while it runs, RF64 past the WAV size
// limit, and write failures that are reported instead of cut-short files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/WavRecorder.h"
#include "platform/core/Log.h"
#include "support/AudioTestSupport.h"

namespace {

using platform::WavRecorder;
using testing_support::ReadWav;
using testing_support::TempDir;

// An istreambuf_iterator hands over raw bytes without skipping whitespace, so sizes and offsets
// match the file exactly. A path that can't be opened gives an empty vector, so callers assert the
// size before they index into it.
std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies with memcpy because header fields needn't sit on a multiple of four: the data size is at
// offset 90. Nothing checks the range, so at + 4 must not pass the end. The bytes are taken in the
// machine's own order, which matches WAV's little-endian fields on a little-endian host.
std::uint32_t U32(const std::vector<unsigned char>& bytes, size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::uint64_t U64(const std::vector<unsigned char>& bytes, size_t at) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

// A chunk tag has no terminating zero, so the length of 4 is given explicitly.
std::string Tag(const std::vector<unsigned char>& bytes, size_t at) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
}

// Frames 0, 1, 2... as the left sample and their negative as the right, so the read-back shows order.
std::vector<float> Ramp(int frames, int first = 0) {
    // `first` lets successive blocks carry on one count: Ramp(100, 300) holds 300 to 399 on the
    // left. A lost, repeated or swapped block then shows as a wrong value at a known frame.
    std::vector<float> samples;
    for (int f = first; f < first + frames; ++f) {
        samples.push_back(static_cast<float>(f));
        samples.push_back(-static_cast<float>(f));
    }
    return samples;
}

TEST(WavRecorderTest, HeaderIsThePlainFloatFormWithItsExtensionSizeAndFactChunk) {
    TempDir dir;
    std::string path = dir.File("mix.wav");
    {
        WavRecorder recorder;
        ASSERT_TRUE(recorder.Open(path));
        // The temporary vector dies at the end of this statement, so the pointer is good only for
        // the duration of the call.
        recorder.Write(Ramp(1000).data(), 1000);
        ASSERT_TRUE(recorder.Close());
    }
    auto bytes = FileBytes(path);
    // 94 header bytes plus 1000 frames of two 4-byte floats make 8094. This is an assertion that
    // stops the test, since the fixed offsets below would otherwise read past a short file.
    ASSERT_EQ(bytes.size(), 94u + 1000 * 8);
    EXPECT_EQ(Tag(bytes, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field: 8094 - 8 = 8086.
    EXPECT_EQ(U32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Tag(bytes, 8), "WAVE");
    // The room an RF64 header needs, as a chunk every reader skips.
    EXPECT_EQ(Tag(bytes, 12), "JUNK");
    EXPECT_EQ(Tag(bytes, 48), "fmt ");
    // A float fmt chunk without its 2-byte extension size is what makes readers warn.
    EXPECT_EQ(U32(bytes, 52), 18u);
    EXPECT_EQ(bytes[56] | bytes[57] << 8, 3) << "IEEE float";
    EXPECT_EQ(bytes[72] | bytes[73] << 8, 0) << "extension size";
    EXPECT_EQ(Tag(bytes, 74), "fact");
    // The fact chunk counts frames, not single samples, so stereo gives 1000 here and not 2000.
    EXPECT_EQ(U32(bytes, 82), 1000u);
    EXPECT_EQ(Tag(bytes, 86), "data");
    EXPECT_EQ(U32(bytes, 90), 8000u);

    auto wav = ReadWav(path);
    EXPECT_EQ(wav.sampleRate, 48000);
    ASSERT_EQ(wav.Frames(), 1000);
    EXPECT_EQ(wav.At(999, 0), 999.0f);
    EXPECT_EQ(wav.At(999, 1), -999.0f);
}

TEST(WavRecorderTest, HeaderIsKeptCurrentSoAnUnclosedFileReadsUpToItsLastUpdate) {
    TempDir dir;
    std::string path = dir.File("mix.wav");
    // The unnamed stream is closed at the end of this statement, so the old text is on disk before
    // the recorder opens the same path.
    std::ofstream(path) << "the previous recording";
    WavRecorder recorder;
    ASSERT_TRUE(recorder.Open(path));
    const int block = 1024;
    int written = 0;
    // Two and a half seconds, never closed: what a killed program leaves, beside the old file.
    while (written < 120000) {
        recorder.Write(Ramp(block, written).data(), block);
        // Whole blocks overshoot the target: 118 blocks of 1024 end at 120832 frames.
        written += block;
    }
    auto bytes = FileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the previous recording") << "replaced before the end";
    auto wav = ReadWav(recorder.TemporaryPath());
    // The header may lag behind the writes, but here by no more than 120832 - 96000 = 24832
    // frames, about half a second.
    EXPECT_GE(wav.Frames(), 2 * 48000);
    EXPECT_LE(wav.Frames(), written);
    ASSERT_GT(wav.Frames(), 0);
    EXPECT_EQ(wav.At(wav.Frames() - 1), static_cast<float>(wav.Frames() - 1))
        << "the frames it counts are there";

    // Copied before Close, so the check that the file is gone doesn't depend on what the recorder
    // returns afterwards.
    std::string temporary = recorder.TemporaryPath();
    ASSERT_TRUE(recorder.Close());
    EXPECT_EQ(ReadWav(path).Frames(), written);
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST(WavRecorderTest, RecordingPastTheWavLimitBecomesRf64WithSixtyFourBitSizes) {
    TempDir dir;
    std::string path = dir.File("long.wav");
    {
        // The switch point lowered from 4 GiB to 4000 bytes: the same code path at a size a test can write.
        WavRecorder recorder(4000);
        ASSERT_TRUE(recorder.Open(path));
        // Ten blocks of 800 bytes bring the data to 8000 bytes, twice the lowered limit, so the
        // change of form happens with samples already written.
        for (int i = 0; i < 10; ++i) recorder.Write(Ramp(100, 100 * i).data(), 100);
        ASSERT_TRUE(recorder.Close());
    }
    auto bytes = FileBytes(path);
    // The size equals that of the plain form: ds64 takes the place of the JUNK chunk, and no
    // sample has to move.
    ASSERT_EQ(bytes.size(), 94u + 1000 * 8);
    EXPECT_EQ(Tag(bytes, 0), "RF64");
    // All ones in a 32-bit size field sends the reader to the 64-bit value in ds64; the data size
    // at offset 90 does the same.
    EXPECT_EQ(U32(bytes, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Tag(bytes, 12), "ds64");
    EXPECT_EQ(U64(bytes, 20), bytes.size() - 8) << "RIFF size";
    EXPECT_EQ(U64(bytes, 28), 8000u) << "data size";
    EXPECT_EQ(U64(bytes, 36), 1000u) << "frames";
    EXPECT_EQ(U32(bytes, 90), 0xFFFFFFFFu);
    auto wav = ReadWav(path);
    ASSERT_EQ(wav.Frames(), 1000);
    EXPECT_EQ(wav.At(999), 999.0f);
}

TEST(WavRecorderTest, AFailedWriteIsReportedAndLeavesWhatReachedTheDiskOrTheOldFile) {
    using OnFailure = WavRecorder::OnFailure;
    struct Row {
        const char* name;
        OnFailure onFailure;
    };
    const Row rows[] = {{"a recording keeps what it got", OnFailure::KeepWhatWasWritten},
                        {"a rendered file is whole or not there", OnFailure::KeepOldFile}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string path = dir.File("limited.wav");
        testing_support::WriteWav(path, Ramp(100));
        const auto before = FileBytes(path);
        // A file-size limit of 64 KiB, in a child so the test itself keeps none.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal would kill the child at the limit. Ignored, it lets the write
            // fail with an error the recorder can report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            platform::RecordingLogSink log;
            WavRecorder recorder;
            if (!recorder.Open(path, row.onFailure)) _exit(10);
            // Three blocks of 38400 bytes: the first fits under 65536 with the header, the second
            // crosses the limit, and the third is written to a recorder that has already failed.
            for (int i = 0; i < 3; ++i) recorder.Write(Ramp(4800, 4800 * i).data(), 4800);
            // Close runs only if Failed() is already true, and must itself return false. The log
            // is counted after it, so a second report from Close would fail the test too.
            bool reported = recorder.Failed() && !recorder.Close();
            bool loggedOnce = log.Count(platform::LogLevel::Error,
                                        "Could not write the recording " + path + ": File too large") == 1;
            // _exit skips destructors, so the child's copy of TempDir doesn't remove the folder
            // that the parent is about to examine.
            _exit(reported && loggedOnce ? 0 : 11);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not open, 11: failure not reported";
        int files = 0;
        for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
        EXPECT_EQ(files, 1) << "no temporary file is left behind";
        if (row.onFailure == OnFailure::KeepOldFile) {
            EXPECT_EQ(FileBytes(path), before);
            continue;
        }
        auto wav = ReadWav(path);
        // (65536 - 94) / 8 is 8180 whole frames with two bytes over. The size check below expects
        // 65534 bytes, so the partial frame must be gone.
        EXPECT_EQ(wav.Frames(), (64 * 1024 - 94) / 8) << "every whole frame that fit";
        EXPECT_EQ(FileBytes(path).size(), 94u + static_cast<size_t>(wav.Frames()) * 8);
        ASSERT_GT(wav.Frames(), 0);
        EXPECT_EQ(wav.At(wav.Frames() - 1), static_cast<float>(wav.Frames() - 1));
    }
}

TEST(WavRecorderTest, AFileThatCannotBeWrittenIsNotOpened) {
    platform::RecordingLogSink log;
    WavRecorder recorder;
    // On Linux this device can be opened for writing and fails only when written to, so a
    // successful open alone would prove nothing. The expected message shows that the kind of file
    // is what gets it refused.
    EXPECT_FALSE(recorder.Open("/dev/full"));
    EXPECT_EQ(log.Count(platform::LogLevel::Error,
                        "Could not create the recording /dev/full: a device, not a regular file"),
              1);
}

}  // namespace
