// Writes the final mix to a WAV file: 32-bit float, 48 kHz stereo, the very samples the device is given.
// The header is the plain float form every reader takes (a fmt chunk with its size field, a fact chunk),
// kept current every second of audio so a killed run leaves a file readable up to its last update; a
// recording that outgrows the 4 GiB a WAV can describe turns into RF64 in place (its JUNK chunk becomes
// the ds64 chunk). Every write is checked: the first failure is logged, the file closed with what made it
// to disk, and Failed() says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class WavRecorder {
  public:
    // The largest RIFF size a WAV header can hold; beyond it the file is written as RF64.
    static constexpr std::uint64_t kMaxRiffBytes = 0xFFFFFFFFull;
    static constexpr std::int64_t kHeaderUpdateFrames = 48000;

    // `maxRiffBytes` lowers the switch to RF64, for tests.
    explicit WavRecorder(std::uint64_t maxRiffBytes = kMaxRiffBytes) : maxRiffBytes_(maxRiffBytes) {}
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // False, after an error line in the log, when the file cannot be created.
    bool Open(const std::string& path);
    void Write(const float* interleavedStereo, int frames);
    // Writes what is buffered and the final header; also done by the destructor. False, after an error line,
    // when the file is incomplete (a write or the close failed, now or earlier).
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    // A write failed since Open: the file holds less than was given to it.
    bool Failed() const { return failed_; }
    std::int64_t FramesWritten() const { return framesWritten_; }
    const std::string& Path() const { return path_; }

  private:
    bool Flush();
    bool WriteHeader();
    void Fail(const std::string& what, int error);

    std::uint64_t maxRiffBytes_;
    int fd_ = -1;
    bool seekable_ = true;
    bool failed_ = false;
    std::string path_;
    std::vector<unsigned char> buffer_;
    std::int64_t framesWritten_ = 0;  // given to Write
    std::int64_t framesOnDisk_ = 0;   // written to the file
    std::int64_t framesInHeader_ = 0;
};

}  // namespace platform
