// The one way the program reads a file and writes a whole one. A read opens only regular files (a FIFO, a
// device or a folder is refused without blocking), never reads more than its cap plus one byte, and turns
// every failure into a short English reason for the caller's error line. Writes check every write and the
// close, so a full disk or a file-size limit is a failure and not a file cut short.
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

// Reads all of `path` when it is a regular file of at most `capBytes`.
FileRead ReadFileCapped(const std::string& path, std::size_t capBytes);

// Opens `path` read-only when it is a regular file; -1 with the reason otherwise. The caller closes it.
int OpenRegularFile(const std::string& path, std::string& error, FileFailure* failure = nullptr);

// Writes `bytes` as the whole of `path`. A regular (or new) file is written beside it and renamed into
// place, so a failed write leaves what was there; anything else (a device, a pipe) is written in place.
bool WriteFileChecked(const std::string& path, std::string_view bytes, std::string& error);

// Before a run: can `path` be created or replaced? Its folder must exist and be writable, and it must not
// be a folder itself.
bool CheckOutputPath(const std::string& path, std::string& error);

// True when both paths exist and name the same file (device and inode).
bool IsSameFile(const std::string& first, const std::string& second);

// "1 MiB", "64 KiB", "300 bytes": a size for people.
std::string DescribeBytes(std::uint64_t bytes);

}  // namespace platform
