/*
 * Encodes mix blocks into a hidden temporary file and gives it the target's name once it is
 * complete. Open creates that file and hands libsndfile five callbacks that reach its descriptor
 * through the recorder itself. Write pushes frames through the encoder, whose output lands in
 * WriteBytes; an errno met there is kept in writeError_, and Write or Close turns it into a
 * RecordFailure. Close flushes, syncs and renames, and it runs from the destructor, before a new
 * Open and after a failed Write, so each opened file is finished along one path.
 */
#include "platform/audio/SoundFileRecorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/audio/AudioClip.h"
#include "platform/core/Log.h"

namespace platform {
namespace {

int SndfileFormat(SoundFileFormat format) {
    switch (format) {
        case SoundFileFormat::Wav:
            return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        case SoundFileFormat::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        case SoundFileFormat::Ogg:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case SoundFileFormat::Opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case SoundFileFormat::Mp3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    // Reached only by a value outside the enum; 0 is no valid format, so CanWriteSoundFile turns
    // it down.
    return 0;
}

// libsndfile reads, writes and seeks through these, so every write's error is ours to see.
sf_count_t FileLength(void* user) {
    struct stat info {};
    return fstat(static_cast<SoundFileRecorder*>(user)->Descriptor(), &info) == 0 ? info.st_size : -1;
}
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    return lseek(static_cast<SoundFileRecorder*>(user)->Descriptor(), offset, whence);
}
sf_count_t Read(void* data, sf_count_t count, void* user) {
    ssize_t done;
    do {
        done = read(static_cast<SoundFileRecorder*>(user)->Descriptor(), data, static_cast<size_t>(count));
    } while (done < 0 && errno == EINTR);
    // A failed read is reported as 0 bytes, which libsndfile takes for the end of the file.
    return done < 0 ? 0 : done;
}
// Writes the whole buffer, going on after short writes and interrupted calls. On another error it
// notes the errno and returns the smaller count, which tells libsndfile that the write failed.
sf_count_t WriteBytes(const void* data, sf_count_t count, void* user) {
    auto* self = static_cast<SoundFileRecorder*>(user);
    sf_count_t total = 0;
    while (total < count) {
        ssize_t done = write(self->Descriptor(), static_cast<const char*>(data) + total,
                             static_cast<size_t>(count - total));
        if (done < 0) {
            if (errno == EINTR) continue;
            self->NoteWriteError(errno);
            break;
        }
        total += done;
    }
    return total;
}
sf_count_t Tell(void* user) {
    return lseek(static_cast<SoundFileRecorder*>(user)->Descriptor(), 0, SEEK_CUR);
}

// The temporary file shares the target's folder so that the final rename stays on one file system,
// where it replaces the target in a single step. For "/music/jam.ogg" and the random value 0x1a2b
// the result is "/music/.jam.ogg.part-00001a2b".
std::string TemporaryNameBeside(const std::string& path) {
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x", random());
    std::filesystem::path target(path);
    return (target.parent_path() / ("." + target.filename().string() + suffix)).string();
}

}  // namespace

// Compares the lowercased extension with each known one, so "take.FLAC" matches ".flac". When
// nothing matches, `format` keeps the value it had.
bool SoundFileFormatFor(const std::string& path, SoundFileFormat& format) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (SoundFileFormat f : {SoundFileFormat::Wav, SoundFileFormat::Flac, SoundFileFormat::Ogg,
                              SoundFileFormat::Opus, SoundFileFormat::Mp3}) {
        if (extension == SoundFileExtension(f)) {
            format = f;
            return true;
        }
    }
    return false;
}

const char* SoundFileExtension(SoundFileFormat format) {
    // Indexed by the enum's value, so the order must follow SoundFileFormat, as must the names
    // below. A new format also needs a case in SndfileFormat and a place in the list in
    // SoundFileFormatFor.
    static const char* const kExtensions[] = {".wav", ".flac", ".ogg", ".opus", ".mp3"};
    return kExtensions[static_cast<int>(format)];
}

const char* SoundFileFormatName(SoundFileFormat format) {
    static const char* const kNames[] = {"WAV", "FLAC", "Ogg Vorbis", "Opus", "MP3"};
    return kNames[static_cast<int>(format)];
}

// Asks libsndfile about the complete combination of rate, channels and encoding that Open will
// use, as sf_format_check judges all three together.
bool CanWriteSoundFile(SoundFileFormat format) {
    SF_INFO info{};
    info.samplerate = kMixRate;
    info.channels = kMixChannels;
    info.format = SndfileFormat(format);
    return sf_format_check(&info) != 0;
}

SoundFileRecorder::~SoundFileRecorder() { Close(); }

bool SoundFileRecorder::Open(const std::string& path, SoundFileFormat format) {
    // An earlier recording is finished first, because the lines below reset the state its Close
    // depends on.
    Close();
    failure_ = RecordFailure::None;
    writeError_ = 0;
    framesWritten_ = 0;
    if (!CanWriteSoundFile(format)) {
        Log::Error(std::string("This build cannot write ") + SoundFileFormatName(format) + " files: " + path);
        return false;
    }
    std::error_code ec;
    // Close renames over whatever has this name, so a link or a device would be replaced by a
    // plain file. Links are tested separately because exists and is_regular_file follow them. An
    // existing regular file passes and is replaced at Close.
    if (std::filesystem::is_symlink(path, ec) ||
        (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))) {
        Log::Error("Could not create the recording " + path + ": it exists and is not a regular file");
        return false;
    }
    temporaryPath_ = TemporaryNameBeside(path);
    // O_EXCL makes a name that is already taken an error instead of opening that file. Access is
    // read and write because the callbacks do both.
    fd_ = open(temporaryPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) {
        Log::Error("Could not create the recording " + path + ": " + std::strerror(errno));
        return false;
    }
    path_ = path;
    static SF_VIRTUAL_IO io{FileLength, Seek, Read, WriteBytes, Tell};
    SF_INFO info{};
    info.samplerate = kMixRate;
    info.channels = kMixChannels;
    info.format = SndfileFormat(format);
    // fd_ has to be set by now, since libsndfile may call back during the open. It keeps `this` as
    // the user pointer, so the recorder must stay at its address while the file is open.
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
    // Nothing was recorded yet, so the temporary file is removed and the target is left as it was.
    if (!file_) {
        Log::Error("Could not create the recording " + path + ": " + sf_strerror(nullptr));
        close(fd_);
        fd_ = -1;
        unlink(temporaryPath_.c_str());
        return false;
    }
    // Samples at full scale stay there instead of wrapping round in the integer formats.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Only the lossy formats get a level, on libsndfile's scale from 0 (best quality) to 1
    // (smallest file); FLAC keeps its default.
    if (format == SoundFileFormat::Mp3 || format == SoundFileFormat::Ogg || format == SoundFileFormat::Opus) {
        double level = 0.1;  // near the best quality: a shared jam is listened to, not archived
        sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    return true;
}

// Keeps the first errno, as later ones may only follow from it.
void SoundFileRecorder::NoteWriteError(int error) {
    if (writeError_ == 0) writeError_ = error;
}

// Logs the first failure of a recording only. Callers in Close test Failed() before calling, so
// the first reason also stays in failure_.
void SoundFileRecorder::Fail(RecordFailure failure, const std::string& why) {
    if (failure_ == RecordFailure::None) Log::Error("The recording " + path_ + " stopped: " + why);
    failure_ = failure;
}

// A frame is one sample for each channel, so `frames` counts pairs, not floats. Once a failure has
// closed the file, file_ is null and further blocks are ignored.
void SoundFileRecorder::Write(const float* interleavedStereo, int frames) {
    if (!file_ || frames <= 0) return;
    sf_count_t written = sf_writef_float(file_, interleavedStereo, frames);
    framesWritten_ += written;
    // Both conditions count: a short result or an errno noted by WriteBytes ends the recording.
    if (written == frames && writeError_ == 0) return;
    if (writeError_ == ENOSPC || writeError_ == EDQUOT)
        Fail(RecordFailure::DiskFull, "the disk is full");
    else if (writeError_ == EFBIG)
        Fail(RecordFailure::TooLarge, "the file reached the largest size this system allows");
    else
        Fail(RecordFailure::Other, writeError_ ? std::strerror(writeError_) : sf_strerror(file_));
    // Comes after Fail, so that Close finds the reason already set and keeps it.
    Close();
}

bool SoundFileRecorder::Close() {
    // With no file open this only repeats the last outcome, which makes a second call harmless.
    if (!file_) return !Failed();
    // The encoder's last frames and the header are written now; a failure there is a failure too.
    if (sf_close(file_) != 0 && !Failed()) Fail(RecordFailure::Other, "the file could not be finished");
    file_ = nullptr;
    if (writeError_ != 0 && !Failed()) Fail(RecordFailure::DiskFull, std::strerror(writeError_));
    // sf_close still writes through fd_, so the descriptor is synced and closed after it. Syncing
    // before the rename keeps the target's name from pointing at data that has not reached the
    // disk.
    if (fsync(fd_) != 0 && !Failed()) Fail(RecordFailure::Other, std::strerror(errno));
    close(fd_);
    fd_ = -1;
    // What was encoded before a failure still plays, so it goes into place too.
    if (rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        Log::Error("Could not save the recording " + path_ + ": " + std::strerror(errno));
        unlink(temporaryPath_.c_str());
        // A failed rename makes the recording count as failed, but an earlier reason is not
        // overwritten.
        if (!Failed()) failure_ = RecordFailure::Other;
    }
    return !Failed();
}

}  // namespace platform
