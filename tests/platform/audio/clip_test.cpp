// Loading audio files into clips: formats, conversion to 48 kHz stereo, and files that cannot be read.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/ClipLoader.h"
#include "platform/core/Log.h"
#include "support/EngineFixture.h"

namespace {

using platform::LogLevel;

constexpr double kTwoPi = 2 * std::numbers::pi;

// Writes the samples in the given format through libsndfile. It is void because the ASSERT macros
// need that, and a failure in here ends this helper, not the test that called it.
void WriteSound(const std::string& path, int format, int rate, int channels,
                const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // Not every pairing of container and encoding is valid, so a bad table row fails here with a
    // clear message rather than at opening.
    ASSERT_TRUE(sf_format_check(&info)) << "format not supported by this libsndfile";
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // This call counts frames, not floats: 48000 interleaved stereo floats are 24000 frames. An
    // empty vector writes no frames and leaves a valid file with a header alone.
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
    sf_close(file);
}

// `seconds` of a sum of sines, the same in every channel.
std::vector<float> Tones(int rate, int channels, double seconds,
                         std::vector<std::pair<double, double>> hzAndLevel) {
    // The cast drops any fraction, so a length that is not exact in floating point can come out
    // one frame short; a test that needs an exact count resizes the result.
    auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        double value = 0;
        for (auto [hz, level] : hzAndLevel)
            value += level * std::sin(kTwoPi * hz * static_cast<double>(f) / rate);
        for (int c = 0; c < channels; ++c)
            samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(value);
    }
    return samples;
}

// Largest difference from a 0.5-level sine at `hz` over the middle of the clip (the edges have no
// neighbours).
double ErrorAgainstSine(const platform::AudioClip& clip, double hz) {
    double worst = 0;
    // Takes the middle 80 percent, frames 2400 to 21599 of a 24000-frame clip.
    for (std::int64_t f = clip.FrameCount() / 10; f < clip.FrameCount() * 9 / 10; ++f) {
        // The phase is fixed to frame 0, so a shift in time counts as an error as well as a wrong
        // level. At 1000 Hz a delay of one frame would already show up as about 0.065.
        double expected = 0.5 * std::sin(kTwoPi * hz * static_cast<double>(f) / platform::kMixRate);
        worst = std::max(worst, std::abs(clip.SampleAt(f, 0) - expected));
        worst = std::max(worst, std::abs(clip.SampleAt(f, 1) - expected));
    }
    return worst;
}

// Needs no engine: the loader is called directly, its messages are caught by the recording sink,
// and the files live in a temporary folder.
class ClipLoaderTest : public ::testing::Test {
  protected:
    platform::RecordingLogSink log;
    testing_support::TempDir dir;
};

TEST_F(ClipLoaderTest, FilesThatCannotBeReadLogAnErrorAndGiveNoClip) {
    // The unnamed streams close at the end of their statements, so both files are complete on disk
    // before the loader opens them.
    std::ofstream(dir.File("garbage.wav")) << "this is not a sound file at all";
    std::ofstream(dir.File("empty.wav"));
    // A well-formed WAV without a single frame: the header can be read, yet there is nothing to
    // play, and that counts as a failure too.
    WriteSound(dir.File("silent.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, {});
    struct Row {
        std::string name;
        std::string path;
    };
    const Row rows[] = {
        {"missing", dir.File("missing.wav")},  {"not audio", dir.File("garbage.wav")},
        {"empty file", dir.File("empty.wav")}, {"no frames", dir.File("silent.wav")},
        {"a folder", dir.Path().string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the single line expected below belongs to this file.
        log.Clear();
        EXPECT_EQ(platform::LoadClip(row.path), nullptr);
        // A fatal check, because the lines after it read the first entry.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        EXPECT_NE(log.Lines()[0].text.find(row.path), std::string::npos) << log.Lines()[0].text;
    }
}

TEST_F(ClipLoaderTest, StereoAtTheMixRateLoadsSampleForSampleInEveryFormat) {
    using platform::SampleFormat;
    struct Row {
        std::string name;
        std::string file;
        int format;
        // The largest error allowed: none for float samples, one 16-bit step for PCM and FLAC, and
        // more for Vorbis, which is lossy.
        double tolerance;
        SampleFormat kept;
    };
    const Row rows[] = {
        {"float WAV", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, SampleFormat::Float32},
        {"16-bit WAV", "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768, SampleFormat::Pcm16},
        {"FLAC", "c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32768, SampleFormat::Pcm16},
        {"OGG Vorbis", "d.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.02, SampleFormat::Float32},
    };
    // The level of 0.5 has to match the sine that ErrorAgainstSine compares with, and half a
    // second gives the 24000 frames checked below.
    std::vector<float> source = Tones(48000, 2, 0.5, {{440, 0.5}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteSound(dir.File(row.file), row.format, 48000, 2, source);
        platform::ClipPtr clip = platform::LoadClip(dir.File(row.file));
        ASSERT_NE(clip, nullptr) << testing::PrintToString(log.Texts());
        ASSERT_EQ(clip->FrameCount(), 24000);
        EXPECT_FLOAT_EQ(clip->LengthSeconds(), 0.5f);
        // The extra 1e-6 covers float rounding; without it the float WAV row, with its tolerance
        // of 0, would have to match a sine computed in double exactly.
        EXPECT_LE(ErrorAgainstSine(*clip, 440), row.tolerance + 1e-6);
        EXPECT_EQ(clip->Format(), row.kept);
    }
    // The log is not cleared between rows, so this covers all four loads.
    EXPECT_TRUE(log.Lines().empty());
}

// What libsndfile's own float decoding of a file gives, as interleaved stereo (mono copied to both sides).
std::vector<float> FloatDecoding(const std::string& path) {
    // libsndfile expects the info to be zeroed before opening a file for reading and then fills in
    // the rate, channels and frame count.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // An empty result does not pass unnoticed: the caller compares its size with the loaded
    // clip's.
    if (!file) return {};
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    // Handles one or two channels. The 5.1 row leaves the caller's loop before it would get here.
    if (info.channels == 2) return samples;
    std::vector<float> stereo;
    for (float s : samples) stereo.insert(stereo.end(), {s, s});
    return stereo;
}

// 16- and 8-bit files that need no conversion keep their integer samples, at half the memory of floats, and
// read back as exactly the floats libsndfile decodes from them; whatever must be computed on stays float.
TEST_F(ClipLoaderTest, PcmAtTheMixRateIsKeptAs16BitAndReadsAsItsFloatDecoding) {
    using platform::SampleFormat;
    struct Row {
        std::string name;
        std::string file;
        int format;
        int rate;
        int channels;
        SampleFormat kept;
    };
    const Row rows[] = {
        {"16-bit stereo WAV", "s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, SampleFormat::Pcm16},
        {"16-bit mono WAV", "m16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, SampleFormat::Pcm16},
        {"unsigned 8-bit WAV", "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 48000, 2, SampleFormat::Pcm16},
        {"signed 8-bit AIFF", "s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 48000, 1, SampleFormat::Pcm16},
        {"16-bit FLAC", "f16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, SampleFormat::Pcm16},
        {"16-bit at 44.1 kHz: resampled", "r16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
         SampleFormat::Float32},
        {"16-bit 5.1: mixed down", "six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6,
         SampleFormat::Float32},
        {"24-bit WAV", "s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, SampleFormat::Float32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Near full scale on both sides.
        std::vector<float> source = Tones(row.rate, row.channels, 0.25, {{440, 0.7}, {3000, 0.3}});
        WriteSound(dir.File(row.file), row.format, row.rate, row.channels, source);
        platform::ClipPtr clip = platform::LoadClip(dir.File(row.file));
        ASSERT_NE(clip, nullptr) << testing::PrintToString(log.Texts());
        ASSERT_EQ(clip->Format(), row.kept);
        // The same count fits every row: 0.25 seconds are 12000 frames at 48 kHz, and the 11025
        // frames at 44.1 kHz become 12000 when resampled.
        ASSERT_EQ(clip->FrameCount(), 12000);
        // Converted clips are checked for format and size alone; the exact comparison below
        // applies to samples that were kept as integers.
        if (row.kept != SampleFormat::Pcm16) {
            // Frames times two channels times four bytes, 96000 in all. The factor of two holds
            // for every source, since clips are stereo whatever the file had.
            EXPECT_EQ(clip->SampleBytes(), 12000 * 2 * 4);
            continue;
        }
        // Two bytes a sample make 48000. The mono rows reach this size too, because their one
        // channel is stored for both sides.
        EXPECT_EQ(clip->SampleBytes(), 12000 * 2 * 2);
#ifdef NDEBUG
        // A 16-bit clip has no float buffer to point at: with NDEBUG the call gives null, and
        // without it the call stops the process. Callers that may meet such a clip have to use
        // ToFloats, CopyFloats or SampleAt.
        EXPECT_EQ(clip->FloatSamples(), nullptr);
#else
        // The death test runs the call in a child process, so the stop does not end the test run.
        EXPECT_DEATH(clip->FloatSamples(), "a 16-bit clip read as floats");
#endif
        const std::vector<float> expected = FloatDecoding(dir.File(row.file));
        const std::vector<float> loaded = clip->ToFloats();
        ASSERT_EQ(loaded.size(), expected.size());
        size_t differ = 0;
        // Counts the mismatches instead of checking each sample, so a broken conversion gives one
        // number rather than thousands of failures.
        for (size_t i = 0; i < loaded.size(); ++i) differ += loaded[i] != expected[i];
        EXPECT_EQ(differ, 0u) << "of " << loaded.size();
        // The first frame, one in the middle and the last of the 12000. Frame f, channel c sits at
        // 2 * f + c in the interleaved floats.
        for (std::int64_t f : {std::int64_t{0}, std::int64_t{777}, std::int64_t{11999}})
            for (int c : {0, 1}) EXPECT_EQ(clip->SampleAt(f, c), expected[static_cast<size_t>(2 * f + c)]);
        std::vector<float> range(6);
        // Three frames are six floats, and frame 5000 starts at float 10000 of the whole decoding.
        clip->CopyFloats(5000, 3, range.data());
        EXPECT_TRUE(std::equal(range.begin(), range.end(), expected.begin() + 10000));
    }
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
}

TEST_F(ClipLoaderTest, MonoAtAnotherRateBecomesStereoAt48kHz) {
    WriteSound(dir.File("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
               Tones(44100, 1, 1.0, {{1000, 0.5}}));
    platform::ClipPtr clip = platform::LoadClip(dir.File("mono.wav"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->FrameCount(), 48000);
    // The clip is named after the file, without its folder and extension.
    EXPECT_EQ(clip->Name(), "mono");
    // The same tone at the new rate, in both channels, pitch and level kept.
    EXPECT_LT(ErrorAgainstSine(*clip, 1000), 2e-3);
}

TEST_F(ClipLoaderTest, DownsamplingDropsWhatTheNewRateCannotHold) {
    // 30 kHz lies above the new Nyquist frequency: kept, it would fold back to 18 kHz.
    WriteSound(dir.File("high.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2,
               Tones(96000, 2, 0.5, {{1000, 0.5}, {30000, 0.3}}));
    platform::ClipPtr clip = platform::LoadClip(dir.File("high.wav"));
    ASSERT_NE(clip, nullptr);
    // The 48000 source frames are halved, as the rate goes from 96 to 48 kHz.
    EXPECT_EQ(clip->FrameCount(), 24000);
    // The reference holds the 1 kHz tone alone, so a 30 kHz tone folded back at its level of 0.3
    // would exceed this limit many times over.
    EXPECT_LT(ErrorAgainstSine(*clip, 1000), 0.01);
}

// A 16-bit PCM WAV of `frames` silent frames, written byte by byte so any rate can be declared.
void WriteRawWav(const std::string& path, int rate, int channels, std::int64_t frames) {
    std::ofstream out(path, std::ios::binary);
    // Writes the bytes as they lie in memory. WAV numbers are little-endian, so the files are
    // right on a little-endian host.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    auto dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, and then the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format tag 1 is plain PCM.
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame. Both have to agree with the rate, channels and 16
    // bits declared around them: 8000 Hz mono gives 16000 and 2.
    u32(static_cast<std::uint32_t>(rate * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    std::vector<char> zeros(static_cast<size_t>(dataBytes));
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

TEST_F(ClipLoaderTest, FilesThatWouldGrowWithoutBoundAreRefusedBeforeTheyTakeMemory) {
    struct Row {
        std::string name;
        int rate;
        int channels;
        std::int64_t frames;
        std::string error;
    };
    // Two kinds of refusal: the first three rows fail on the sample rate, while the last has a
    // permitted rate and fails on its converted size.
    const Row rows[] = {
        // 400 KB at 1 Hz would be 38 GB at 48 kHz.
        {"1 Hz", 1, 2, 100000, "has a sample rate of 1 Hz; only 8000 to 384000 Hz are taken"},
        {"7999 Hz", 7999, 1, 8000, "has a sample rate of 7999 Hz; only 8000 to 384000 Hz are taken"},
        {"400 kHz", 400000, 2, 1000, "has a sample rate of 400000 Hz; only 8000 to 384000 Hz are taken"},
        // 11 minutes at 8 kHz mono is 10 MB on disk, 253 MB once converted.
        {"11 minutes at 8 kHz", 8000, 1, 8000 * 60 * 11, "is too long to load"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        // Every row writes to the same path; opening the stream for writing empties the previous
        // row's file.
        std::string path = dir.File("bomb.wav");
        WriteRawWav(path, row.rate, row.channels, row.frames);
        EXPECT_EQ(platform::LoadClip(path), nullptr);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        EXPECT_NE(log.Lines()[0].text.find(row.error), std::string::npos) << log.Lines()[0].text;
    }
    // The limits themselves still load: 8 kHz becomes six times as many frames.
    WriteRawWav(dir.File("low.wav"), 8000, 1, 8000);
    // One second at the lowest permitted rate, so a limit that shut out 8000 itself would fail
    // here.
    platform::ClipPtr low = platform::LoadClip(dir.File("low.wav"));
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->FrameCount(), 48000);
}

TEST_F(ClipLoaderTest, AHeaderThatClaimsHoursCostsOnlyWhatTheFileHolds) {
    // A FLAC of half a second whose header says 115 million frames (40 minutes).
    std::string path = dir.File("liar.flac");
    WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, Tones(48000, 2, 0.5, {{440, 0.5}}));
    // Opened for both reading and writing, which keeps the existing content; opening for output
    // alone would empty the file.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    unsigned char info[8];
    file.seekg(18);  // "fLaC", the block header, then 10 bytes into STREAMINFO: rate, channels, bits, frames
    file.read(reinterpret_cast<char*>(info), 8);
    // FLAC stores these fields with the highest byte first, so the eight bytes are joined in that
    // order on any host.
    std::uint64_t fields = 0;
    for (unsigned char byte : info) fields = fields << 8 | byte;
    // The frame count is the low 36 bits of the 64. The mask clears those and keeps the 28 above,
    // so the rate, channels and sample size still match the audio.
    fields = (fields & ~((std::uint64_t{1} << 36) - 1)) | 115000000;
    // Puts the bytes back from the last to the first, taking the lowest eight bits each time.
    for (int i = 7; i >= 0; --i, fields >>= 8) info[i] = static_cast<unsigned char>(fields);
    // Moves back to the same place, as the read advanced the position; a file stream also needs a
    // seek when it turns from reading to writing.
    file.seekp(18);
    file.write(reinterpret_cast<const char*>(info), 8);
    // Closed before loading, so that the changed header is on disk and not in the stream's buffer.
    file.close();

    platform::ClipPtr clip = platform::LoadClip(path);
    ASSERT_NE(clip, nullptr) << testing::PrintToString(log.Texts());
    // The count comes from what could be decoded, half a second, and not from the header's claim.
    EXPECT_EQ(clip->FrameCount(), 24000);
    EXPECT_LT(ErrorAgainstSine(*clip, 440), 1e-3);

    // Sized from the header, the buffer would be 920 MB: load it in a child and read its peak memory.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // Checks made in the child would not reach the parent's test result, so the outcome travels in
    // the exit code.
    if (child == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        bool loaded = platform::LoadClip(path) != nullptr;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a peak, so the difference is growth above what the process had already
        // reached. It is taken as KiB here, the unit Linux uses.
        long grownKiB = after.ru_maxrss - before.ru_maxrss;
        // _exit leaves at once, without running the exit handlers and flushing the buffers that
        // the child copied from the test program.
        _exit(!loaded ? 2 : grownKiB > 100 * 1024 ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so this has to hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not loaded, 3: took more than 100 MiB";
}

TEST_F(ClipLoaderTest, EveryChannelIsHeardThroughAStandardDownmix) {
    // One frame per channel with only that channel sounding, so each output frame shows one channel's feed.
    constexpr float k3dB = 0.70710678f;
    struct Row {
        std::string name;
        int channels;
        std::vector<std::pair<float, float>> feeds;  // per channel: to the left, to the right
    };
    // Each list follows the file's channel order. A feed of {0, 0} means that the channel is
    // dropped, and mono goes to both sides at full level rather than at -3 dB.
    const Row rows[] = {
        {"mono, centred at its own level", 1, {{1, 1}}},
        {"stereo", 2, {{1, 0}, {0, 1}}},
        {"L R C", 3, {{1, 0}, {0, 1}, {k3dB, k3dB}}},
        {"quad", 4, {{1, 0}, {0, 1}, {k3dB, 0}, {0, k3dB}}},
        {"5.1: centre and surrounds at -3 dB, LFE left out",
         6,
         {{1, 0}, {0, 1}, {k3dB, k3dB}, {0, 0}, {k3dB, 0}, {0, k3dB}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> frames(static_cast<size_t>(row.channels * row.channels), 0.0f);
        // Fills the diagonal of a channels by channels square: in the 5.1 row, frame 2 has 0.5 in
        // channel 2, float 14, and silence elsewhere.
        for (int c = 0; c < row.channels; ++c) frames[static_cast<size_t>(c * row.channels + c)] = 0.5f;
        WriteSound(dir.File("layer.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, row.channels, frames);
        platform::ClipPtr clip = platform::LoadClip(dir.File("layer.wav"));
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->FrameCount(), row.channels);
        // Here c is both the frame and the one channel that sounds in it. The centre of the 5.1
        // row is expected at about 0.354 on both sides, the LFE frame at 0.
        for (int c = 0; c < row.channels; ++c) {
            EXPECT_NEAR(clip->SampleAt(c, 0), 0.5f * row.feeds[static_cast<size_t>(c)].first, 1e-6) << c;
            EXPECT_NEAR(clip->SampleAt(c, 1), 0.5f * row.feeds[static_cast<size_t>(c)].second, 1e-6) << c;
        }
    }
    // A file that names its channels' places is mixed by those places, not by their order.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 3;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(dir.File("named.caf").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // The centre comes first here, where a mix by order would expect the left channel. Taken by
    // order, the frame below would give 0.5 on the left and nothing on the right instead of 0.354
    // on both.
    int places[] = {SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};
    // Set before any audio is written, so that the places go into the file's header; the result
    // tells whether the format took them.
    ASSERT_EQ(sf_command(file, SFC_SET_CHANNEL_MAP_INFO, places, sizeof places), SF_TRUE);
    float frame[] = {0.5f, 0.0f, 0.0f};
    sf_writef_float(file, frame, 1);
    sf_close(file);
    platform::ClipPtr named = platform::LoadClip(dir.File("named.caf"));
    ASSERT_NE(named, nullptr);
    EXPECT_NEAR(named->SampleAt(0, 0), 0.5f * k3dB, 1e-6);
    EXPECT_NEAR(named->SampleAt(0, 1), 0.5f * k3dB, 1e-6);
}

TEST_F(ClipLoaderTest, ResamplingKeepsTheExactLengthTheTimeAndTheHighTones) {
    struct Row {
        int rate;
        std::int64_t frames;
        double hz;
    };
    // Odd lengths, and tones near the top of each source's band, where a short filter loses level and
    // leaves images.
    const Row rows[] = {
        {22050, 22051, 9000}, {32000, 31999, 13000}, {44100, 44101, 19000}, {96000, 96001, 20000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz");
        std::vector<float> tone =
            Tones(row.rate, 2, static_cast<double>(row.frames) / row.rate, {{row.hz, 0.5}});
        // Makes up for a frame that Tones may have cut off, since the length check below needs the
        // exact count.
        tone.resize(static_cast<size_t>(row.frames) * 2);
        WriteSound(dir.File("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, row.rate, 2, tone);
        platform::ClipPtr clip = platform::LoadClip(dir.File("tone.wav"));
        ASSERT_NE(clip, nullptr);
        // Rounded to the nearest frame, halves upwards: 22051 frames at 22050 Hz give 48002.18 and
        // so 48002, and 31999 at 32000 Hz give 47998.5 and so 47999.
        EXPECT_EQ(clip->FrameCount(), std::llround(static_cast<double>(row.frames) * 48000 / row.rate));
        // Same level and phase as the tone itself at 48 kHz: nothing delayed, lost or added.
        EXPECT_LT(ErrorAgainstSine(*clip, row.hz), 2e-4);
    }
}

TEST_F(ClipLoaderTest, SamplesThatAreNotNumbersPlayAsSilenceWithOneWarning) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Once without resampling and once with it, since a NaN that reached the resampling filter
    // would spread to the samples around it.
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        log.Clear();
        std::vector<float> samples(2000, 0.25f);
        // In stereo, floats 10 and 11 are the two sides of frame 5, and float 1500 is the left
        // side of frame 750.
        samples[10] = nan;
        samples[11] = inf;
        samples[1500] = -inf;
        WriteSound(dir.File("broken.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, samples);
        platform::ClipPtr clip = platform::LoadClip(dir.File("broken.wav"));
        ASSERT_NE(clip, nullptr);
        const std::vector<float> loaded = clip->ToFloats();
        for (size_t i = 0; i < loaded.size(); ++i) ASSERT_TRUE(std::isfinite(loaded[i])) << i;
        // Positions carry over only when the rate is unchanged. There the bad sample becomes 0 and
        // float 12, the left side of the next frame, keeps its value; after resampling, being
        // finite is all that is checked.
        if (rate == 48000) {
            EXPECT_EQ(loaded[10], 0.0f);
            EXPECT_EQ(loaded[12], 0.25f);
        }
        // The three bad samples share one warning that gives their number, and infinities count
        // along with the NaN.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
        EXPECT_NE(log.Lines()[0].text.find(dir.File("broken.wav")), std::string::npos);
        EXPECT_NE(log.Lines()[0].text.find("3 samples that are not numbers"), std::string::npos)
            << log.Lines()[0].text;
    }
}

}  // namespace
