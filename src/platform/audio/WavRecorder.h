// Writes the final mix to a WAV file: 32-bit float, 48 kHz stereo, the very samples the device is given.
// The header is the plain float form every reader takes (a fmt chunk with its size field, a fact chunk),
// kept current every second of audio so a killed run leaves a file readable up to its last update; a
// recording that outgrows the 4 GiB a WAV can describe turns into RF64 in place (its JUNK chunk becomes
// the ds64 chunk). The file is written under a temporary name beside its target and renamed over it when
// closed, so the target is never a file half made: until then it is the old one. Every write is checked:
// the first failure is logged and Failed() says so; the file is then closed with what made it to disk, or,
// for a file that must be whole or nothing, dropped so the old one stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/FileAccess.h"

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

    // What a failed write leaves at the path: a recording keeps every whole frame that reached the disk (a
    // run cannot be played again); a rendered file is whole or not there, and the old file stays.
    enum class OnFailure { KeepWhatWasWritten, KeepOldFile };

    // False, after an error line in the log, when the file cannot be created.
    bool Open(const std::string& path, OnFailure onFailure = OnFailure::KeepWhatWasWritten);
    void Write(const float* interleavedStereo, int frames);
    // Writes what is buffered and the final header and puts the file in place; also done by the destructor.
    // False, after an error line, when the file is incomplete or not in place (a write or the close failed,
    // now or earlier).
    bool Close();
    bool IsOpen() const { return file_.IsOpen(); }
    // A write failed since Open: the file holds less than was given to it.
    bool Failed() const { return failed_; }
    std::int64_t FramesWritten() const { return framesWritten_; }
    const std::string& Path() const { return path_; }
    // Where the samples go until Close puts the file in place; empty when closed.
    const std::string& TemporaryPath() const { return file_.TemporaryPath(); }

  private:
    bool Flush();
    bool WriteHeader();
    void Fail(const std::string& what, const std::string& error);

    std::uint64_t maxRiffBytes_;
    ReplacingFile file_;
    int fd_ = -1;  // file_'s descriptor while open
    OnFailure onFailure_ = OnFailure::KeepWhatWasWritten;
    bool failed_ = false;
    std::string path_;
    std::vector<unsigned char> buffer_;
    std::int64_t framesWritten_ = 0;  // given to Write
    std::int64_t framesOnDisk_ = 0;   // written to the file
    std::int64_t framesInHeader_ = 0;
};

}  // namespace platform
