// Writes the final mix to a WAV file: 32-bit float, 48 kHz stereo, the very samples the device is given.
#pragma once

#include <cstdint>
#include <string>

struct sf_private_tag;

namespace platform {

class WavRecorder {
  public:
    WavRecorder() = default;
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // False, after an error line in the log, when the file cannot be created.
    bool Open(const std::string& path);
    void Write(const float* interleavedStereo, int frames);
    // Finishes the header; also done by the destructor.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    std::int64_t FramesWritten() const { return framesWritten_; }
    const std::string& Path() const { return path_; }

  private:
    sf_private_tag* file_ = nullptr;
    std::string path_;
    std::int64_t framesWritten_ = 0;
    bool writeErrorLogged_ = false;
};

}  // namespace platform
