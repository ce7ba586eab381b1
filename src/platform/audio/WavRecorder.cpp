#include "platform/audio/WavRecorder.h"

#include <sndfile.h>

#include "platform/audio/AudioClip.h"
#include "platform/core/Log.h"

namespace platform {

WavRecorder::~WavRecorder() { Close(); }

bool WavRecorder::Open(const std::string& path) {
    Close();
    SF_INFO info{};
    info.samplerate = kMixRate;
    info.channels = kMixChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        Log::Error("Could not create the recording " + path + ": " + sf_strerror(nullptr));
        return false;
    }
    path_ = path;
    framesWritten_ = 0;
    writeErrorLogged_ = false;
    return true;
}

void WavRecorder::Write(const float* interleavedStereo, int frames) {
    if (!file_ || frames <= 0) return;
    sf_count_t written = sf_writef_float(file_, interleavedStereo, frames);
    framesWritten_ += written;
    if (written != frames && !writeErrorLogged_) {
        Log::Error("Could not write the recording " + path_ + ": " + sf_strerror(file_));
        writeErrorLogged_ = true;
    }
}

void WavRecorder::Close() {
    if (!file_) return;
    sf_close(file_);
    file_ = nullptr;
}

}  // namespace platform
