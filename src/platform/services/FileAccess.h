// The one way the program reads a file and writes one. A read opens only regular files (a FIFO, a device or a
// folder is refused without blocking), never reads more than its cap plus one byte, and turns every failure
// into a short English reason for the caller's error line. Every write goes through ReplacingFile: a fresh
// file beside the target, put in place whole once it is on disk, so a full disk, a file-size limit or a
// crash leaves the old file and never one cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class FileFailure { None, NotFound, NotRegular, TooLarge, Unreadable };

struct FileRead {
    bool ok = false;
    std::string bytes;
    FileFailure failure = FileFailure::None;
    std::string error;  // why it failed, e.g. "a directory, not a file", "larger than the 1 MiB allowed"
};

// Whether a read goes through a symbolic link at the path itself. The files the program keeps are read
// without: it never reads what it would not write, and it replaces a link rather than write through it.
enum class Links { Follow, Refuse };

// Reads all of `path` when it is a regular file of at most `capBytes`.
FileRead ReadFileCapped(const std::string& path, std::size_t capBytes, Links links = Links::Follow);

// Opens `path` read-only when it is a regular file; -1 with the reason otherwise. The caller closes it.
int OpenRegularFile(const std::string& path, std::string& error, FileFailure* failure = nullptr,
                    Links links = Links::Follow);

// A file written under a fresh name in its target's folder and renamed over the target once it is complete
// and flushed to disk. The temporary name is created exclusively, without following a link and without
// blocking, so nothing planted in the folder can redirect or stall the write. A symbolic link at the target
// is replaced, never followed; a target that is a folder, a pipe, a device or a socket is refused. Destroyed
// before Commit, it removes its temporary file and leaves the target as it was.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ~ReplacingFile() { Abandon(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file for `target`. A new file gets `newMode` (less the umask); a regular file
    // that is replaced keeps its own mode.
    bool Begin(const std::string& target, std::string& error, unsigned newMode = 0644);
    bool Write(std::string_view bytes, std::string& error);
    // Flushes the file to disk, closes it and renames it over the target, then syncs the folder.
    bool Commit(std::string& error);
    // Closes and removes the temporary file; the target is left as it was.
    void Abandon();

    bool IsOpen() const { return fd_ >= 0; }
    // The open temporary file, for writers that seek (the WAV header is rewritten in place).
    int Descriptor() const { return fd_; }
    const std::string& Target() const { return target_; }
    const std::string& TemporaryPath() const { return temporary_; }

  private:
    int fd_ = -1;
    std::string target_;
    std::string temporary_;
};

// Writes `bytes` as the whole of `path` through a ReplacingFile: the old file stays on any failure.
bool WriteFileChecked(const std::string& path, std::string_view bytes, std::string& error,
                      unsigned newMode = 0644);

// True for the names ReplacingFile gives its temporary files: ".<target name>.tmp-" and six letters or
// digits.
bool IsTemporaryName(std::string_view fileName);

// Removes the temporary files that a run which died before its Commit left directly in `folder` (links
// removed, never followed). Returns how many were removed.
int RemoveLeftoverTemporaryFiles(const std::string& folder);

// Before a run: can `path` be created or replaced? Its folder must exist and be writable, and it must be a
// regular file, a symbolic link (replaced) or nothing yet.
bool CheckOutputPath(const std::string& path, std::string& error);

// True when both paths exist and name the same file (device and inode).
bool IsSameFile(const std::string& first, const std::string& second);

// "1 MiB", "64 KiB", "300 bytes": a size for people.
std::string DescribeBytes(std::uint64_t bytes);

}  // namespace platform
