/*
 * Moves audio between WAV files and interleaved float vectors through libsndfile, and builds short
 * stereo clips with known samples. A file that cannot be opened records a test failure without
 * throwing, so the caller carries on with empty data or no file.
 */
#include "support/AudioTestSupport.h"

#include <sndfile.h>

#include <algorithm>

namespace testing_support {

WavData ReadWav(const std::string& path) {
    WavData data;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return data;
    }
    data.sampleRate = info.samplerate;
    // Sized for 4096 frames, with at least one channel so the buffer is never empty.
    data.channels = info.channels;
    // A stream whose length was never written (a recording cut short) is read to its end.
    std::vector<float> chunk(static_cast<size_t>(4096) * static_cast<size_t>(std::max(info.channels, 1)));
    sf_count_t read;
    // The read counts frames, not floats: 4096 stereo frames fill 8192 floats, hence the
    // multiplication by channels.
    while ((read = sf_readf_float(file, chunk.data(), 4096)) > 0)
        data.samples.insert(data.samples.end(), chunk.begin(), chunk.begin() + read * info.channels);
    sf_close(file);
    return data;
}

void WriteWav(const std::string& path, const std::vector<float>& interleavedStereo, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        ADD_FAILURE() << "cannot write " << path << ": " << sf_strerror(nullptr);
        return;
    }
    // Two floats make one stereo frame, so the vector's size is halved.
    sf_writef_float(file, interleavedStereo.data(), static_cast<sf_count_t>(interleavedStereo.size() / 2));
    sf_close(file);
}

// Needs at least one frame, because both channels of frame 0 are written.
platform::ClipPtr ImpulseClip(std::int64_t frames, float level) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2, 0.0f);
    samples[0] = samples[1] = level;
    return platform::MakeClip("impulse", std::move(samples));
}

platform::ClipPtr ConstantClip(std::int64_t frames, float level) {
    return platform::MakeClip("constant", std::vector<float>(static_cast<size_t>(frames) * 2, level));
}

AudioEngineFixture::AudioEngineFixture(int blockFrames) {
    audio_ = &platform::AudioSystem::Install(*engine, platform::AudioSystem::CreateOffline(blockFrames));
}

}  // namespace testing_support
