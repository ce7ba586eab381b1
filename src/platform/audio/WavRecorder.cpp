/*
 * Collects interleaved float samples in a buffer and appends them to a file behind a header of
 * fixed size. Open writes a header for zero frames, Write fills the buffer, Flush moves it to disk
 * and WriteHeader rewrites the start of the file to match. Samples go through the descriptor's own
 * file position and headers go to explicit offsets, so neither disturbs the other. The first
 * failure sets a flag that lasts until the next Open and makes Write close the file.
 */
#include "platform/audio/WavRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/audio/AudioClip.h"
#include "platform/core/Log.h"

namespace platform {
namespace {

static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");

constexpr std::uint32_t kBytesPerFrame = kMixChannels * sizeof(float);
// With two channels of 4-byte floats a frame is 8 bytes, so a full buffer holds exactly 8192 whole
// frames.
constexpr size_t kBufferBytes = 64 * 1024;

// RIFF/RF64 (12) + JUNK/ds64 (8 + 28) + fmt (8 + 18) + fact (8 + 4) + data header (8).
constexpr size_t kHeaderBytes = 94;
// In an RF64 file this value in a 32-bit size field sends the reader to the ds64 chunk for the
// real size.
constexpr std::uint32_t kUnknown32 = 0xFFFFFFFF;

class HeaderBytes {
  public:
    void Tag(const char* fourCc) { bytes_.insert(bytes_.end(), fourCc, fourCc + 4); }
    void U16(std::uint16_t value) { Little(value, 2); }
    void U32(std::uint32_t value) { Little(value, 4); }
    void U64(std::uint64_t value) { Little(value, 8); }
    void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }

  private:
    // Lowest byte first: 0x1234 with size 2 is stored as 34 12.
    void Little(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    std::vector<unsigned char> bytes_;
};

// The header for `frames` frames of data. Up to maxRiffBytes it is a plain WAV whose JUNK chunk keeps room
// for the ds64 chunk; beyond, the same bytes as RF64.
std::vector<unsigned char> MakeHeader(std::int64_t frames, std::uint64_t maxRiffBytes) {
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * kBytesPerFrame;
    // A RIFF size leaves out the 8 bytes of its own tag and size field: 48000 frames give 86 +
    // 384000 = 384086.
    const std::uint64_t riffBytes = kHeaderBytes - 8 + dataBytes;
    // With the default limit 536870901 frames still fit (4294967294 bytes); one more frame makes
    // 4294967302 and switches to RF64.
    const bool rf64 = riffBytes > maxRiffBytes;
    HeaderBytes header;
    header.Tag(rf64 ? "RF64" : "RIFF");
    header.U32(rf64 ? kUnknown32 : static_cast<std::uint32_t>(riffBytes));
    header.Tag("WAVE");
    header.Tag(rf64 ? "ds64" : "JUNK");
    header.U32(28);
    if (rf64) {
        header.U64(riffBytes);
        header.U64(dataBytes);
        header.U64(static_cast<std::uint64_t>(frames));
        header.U32(0);  // no table of other chunk sizes
    } else {
        header.Zeros(28);
    }
    header.Tag("fmt ");
    header.U32(18);
    header.U16(3);  // IEEE float
    header.U16(kMixChannels);
    header.U32(kMixRate);
    header.U32(kMixRate * kBytesPerFrame);
    header.U16(kBytesPerFrame);
    header.U16(32);
    header.U16(0);  // no extension; readers expect the field for formats other than integer PCM
    header.Tag("fact");
    header.U32(4);
    header.U32(rf64 ? kUnknown32 : static_cast<std::uint32_t>(frames));
    header.Tag("data");
    header.U32(rf64 ? kUnknown32 : static_cast<std::uint32_t>(dataBytes));
    return header.Bytes();
}

// Carries on after short writes and interrupted calls. On false, errno still holds the reason for
// the caller to report.
bool WriteAllAt(int fd, const unsigned char* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t result = pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (result < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(result);
    }
    return true;
}

}  // namespace

WavRecorder::~WavRecorder() { Close(); }

bool WavRecorder::Open(const std::string& path, OnFailure onFailure) {
    // Finishes a recording that is still open, so its samples are put in place before the state
    // below is reset.
    Close();
    std::string error;
    if (!file_.Begin(path, error)) {
        Log::Error("Could not create the recording " + path + ": " + error);
        return false;
    }
    fd_ = file_.Descriptor();
    path_ = path;
    onFailure_ = onFailure;
    failed_ = false;
    framesWritten_ = framesOnDisk_ = framesInHeader_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    std::vector<unsigned char> header = MakeHeader(0, maxRiffBytes_);
    if (!WriteAllAt(fd_, header.data(), header.size(), 0)) {
        // Saved first, because building the log line may change errno.
        int code = errno;
        Log::Error("Could not create the recording " + path + ": " + std::strerror(code));
        file_.Abandon();
        fd_ = -1;
        return false;
    }
    // The header was written without moving the file position, which is still 0; without this step
    // the first Flush would overwrite the header.
    lseek(fd_, static_cast<off_t>(kHeaderBytes), SEEK_SET);
    return true;
}

// Logs the first failure only; later ones follow from a recording already known to be incomplete.
void WavRecorder::Fail(const std::string& what, const std::string& error) {
    if (!failed_) Log::Error("Could not " + what + " the recording " + path_ + ": " + error);
    failed_ = true;
}

// The buffer is emptied even after a failure, so samples that did not reach the disk are dropped
// and not tried again.
bool WavRecorder::Flush() {
    if (fd_ < 0 || buffer_.empty()) return true;
    size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t result = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (result < 0) {
            if (errno == EINTR) continue;
            Fail("write", std::strerror(errno));
            break;
        }
        done += static_cast<size_t>(result);
    }
    // Only whole frames count; a partly written frame at the end is dropped by the header.
    framesOnDisk_ += static_cast<std::int64_t>(done / kBytesPerFrame);
    buffer_.clear();
    return !failed_;
}

// Counts the frames on disk, not those given to Write, so the header never promises samples that
// are still in the buffer.
bool WavRecorder::WriteHeader() {
    if (fd_ < 0) return true;
    std::vector<unsigned char> header = MakeHeader(framesOnDisk_, maxRiffBytes_);
    if (!WriteAllAt(fd_, header.data(), header.size(), 0)) {
        Fail("update the header of", std::strerror(errno));
        return false;
    }
    framesInHeader_ = framesOnDisk_;
    return true;
}

void WavRecorder::Write(const float* interleavedStereo, int frames) {
    if (fd_ < 0 || frames <= 0) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(interleavedStereo);
    size_t size = static_cast<size_t>(frames) * kBytesPerFrame;
    while (size > 0 && !failed_) {
        // Takes no more than the buffer has room for. With 65000 bytes held, 1000 new frames (8000
        // bytes) go in as 536, a flush, then 7464.
        size_t take = std::min(size, kBufferBytes - buffer_.size());
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == kBufferBytes) Flush();
    }
    framesWritten_ += frames;
    if (failed_) {
        // What reached the disk stays a valid file; nothing more is written to it.
        Close();
        return;
    }
    if (framesWritten_ - framesInHeader_ >= kHeaderUpdateFrames) {
        // Flushing first brings framesOnDisk_ up to framesWritten_, so the next update falls due a
        // full interval later.
        Flush();
        if (!failed_) WriteHeader();
    }
}

// Once closed, a further call does no work and repeats the result, which lets the destructor call
// it at any time.
bool WavRecorder::Close() {
    if (fd_ < 0) return !failed_;
    Flush();
    if (failed_ && onFailure_ == OnFailure::KeepOldFile) {
        fd_ = -1;
        file_.Abandon();
        Log::Error("Nothing was written to " + path_ + ": what was there before is kept");
        return false;
    }
    // After a failed write the file ends with the last whole frame the header counts.
    if (failed_)
        (void)ftruncate(
            fd_, static_cast<off_t>(kHeaderBytes + static_cast<size_t>(framesOnDisk_) * kBytesPerFrame));
    WriteHeader();
    // Marks the recorder closed before the commit; the header has to be written by then, as it
    // needs the descriptor.
    fd_ = -1;
    std::string error;
    if (!file_.Commit(error)) Fail("close", error);
    return !failed_;
}

}  // namespace platform
