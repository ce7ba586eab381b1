// Writes the final mix to a compressed or plain sound file through libsndfile: WAV (32-bit float), FLAC
// (24-bit), Ogg Vorbis, Opus or MP3, chosen by the file's extension. The file is written under a temporary
// name in its folder and renamed into place when it is closed, so a half-written file never stands under the
// target's name. A failed write (a full disk, a size limit) stops the recording: the file is closed with
// what was encoded so far, moved into place, and Failure() says why.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/MixSink.h"

typedef struct sf_private_tag SNDFILE;

namespace platform {

enum class SoundFileFormat { Wav, Flac, Ogg, Opus, Mp3 };

// The format for an extension (".wav", ".flac", ".ogg", ".opus", ".mp3", any case); false for others.
bool SoundFileFormatFor(const std::string& path, SoundFileFormat& format);
const char* SoundFileExtension(SoundFileFormat format);   // ".mp3"
const char* SoundFileFormatName(SoundFileFormat format);  // "MP3"
// Whether this libsndfile can write the format (MP3 needs a build with its encoder).
bool CanWriteSoundFile(SoundFileFormat format);

enum class RecordFailure { None, DiskFull, TooLarge, Other };

class SoundFileRecorder final : public MixSink {
  public:
    SoundFileRecorder() = default;
    ~SoundFileRecorder() override;
    SoundFileRecorder(const SoundFileRecorder&) = delete;
    SoundFileRecorder& operator=(const SoundFileRecorder&) = delete;

    // False, after an error line, when the file cannot be made or the format cannot be written.
    bool Open(const std::string& path, SoundFileFormat format);
    void Write(const float* interleavedStereo, int frames) override;
    // Finishes the file and moves it into place; false, after an error line, when it is incomplete.
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }
    bool Failed() const { return failure_ != RecordFailure::None; }
    RecordFailure Failure() const { return failure_; }
    std::int64_t FramesWritten() const { return framesWritten_; }
    const std::string& Path() const { return path_; }

    // The file's descriptor, for libsndfile's reads, writes and seeks.
    int Descriptor() const { return fd_; }
    void NoteWriteError(int error);

  private:
    void Fail(RecordFailure failure, const std::string& why);

    SNDFILE* file_ = nullptr;
    int fd_ = -1;
    std::string path_;
    std::string temporaryPath_;
    RecordFailure failure_ = RecordFailure::None;
    int writeError_ = 0;
    std::int64_t framesWritten_ = 0;
};

}  // namespace platform
