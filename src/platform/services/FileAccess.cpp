#include "platform/services/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

std::string ErrorText(int error) { return std::strerror(error); }

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory, not a file";
    if (S_ISFIFO(mode)) return "a pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

bool WriteAll(int fd, std::string_view bytes, std::string& error) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t result = write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            error = ErrorText(errno);
            return false;
        }
        written += static_cast<size_t>(result);
    }
    return true;
}

bool CloseChecked(int fd, std::string& error) {
    if (close(fd) == 0) return true;
    error = ErrorText(errno);
    return false;
}

std::string FolderOf(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

}  // namespace

std::string DescribeBytes(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

int OpenRegularFile(const std::string& path, std::string& error, FileFailure* failure) {
    auto fail = [&](FileFailure kind, std::string why) {
        if (failure) *failure = kind;
        error = std::move(why);
        return -1;
    };
    // Non-blocking, so a FIFO with no writer cannot stall the open; the type is checked before any read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        int code = errno;
        return fail(code == ENOENT ? FileFailure::NotFound : FileFailure::Unreadable,
                    code == ENOENT ? "no such file" : ErrorText(code));
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        int code = errno;
        close(fd);
        return fail(FileFailure::Unreadable, ErrorText(code));
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return fail(FileFailure::NotRegular, KindOf(info.st_mode));
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (failure) *failure = FileFailure::None;
    return fd;
}

FileRead ReadFileCapped(const std::string& path, std::size_t capBytes) {
    FileRead result;
    int fd = OpenRegularFile(path, result.error, &result.failure);
    if (fd < 0) return result;
    // The size on disk is only a hint (the file may grow or lie, as /proc files do): reading stops at the cap
    // plus one byte whatever it says.
    struct stat info {};
    size_t hint = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    result.bytes.reserve(std::min(hint, capBytes) + 1);
    std::vector<char> chunk(64 * 1024);
    while (result.bytes.size() <= capBytes) {
        size_t want = std::min(chunk.size(), capBytes + 1 - result.bytes.size());
        ssize_t got = read(fd, chunk.data(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            result.failure = FileFailure::Unreadable;
            result.error = ErrorText(errno);
            close(fd);
            result.bytes.clear();
            return result;
        }
        if (got == 0) break;
        result.bytes.append(chunk.data(), static_cast<size_t>(got));
    }
    close(fd);
    if (result.bytes.size() > capBytes) {
        result.failure = FileFailure::TooLarge;
        result.error = "larger than the " + DescribeBytes(capBytes) + " allowed";
        result.bytes.clear();
        result.bytes.shrink_to_fit();
        return result;
    }
    result.ok = true;
    return result;
}

bool WriteFileChecked(const std::string& path, std::string_view bytes, std::string& error) {
    struct stat info {};
    bool exists = lstat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error = "a directory, not a file";
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_TRUNC);
        if (fd < 0) {
            error = ErrorText(errno);
            return false;
        }
        bool ok = WriteAll(fd, bytes, error);
        std::string closeError;
        if (!CloseChecked(fd, closeError) && ok) {
            error = closeError;
            ok = false;
        }
        return ok;
    }
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = ErrorText(errno);
        return false;
    }
    // mkstemp makes the file private; a replaced file keeps its mode, a new one gets the usual 0644.
    (void)fchmod(fd, exists ? (info.st_mode & 07777) : 0644);
    bool ok = WriteAll(fd, bytes, error);
    if (ok && fsync(fd) != 0 && errno != EINVAL) {
        error = ErrorText(errno);
        ok = false;
    }
    std::string closeError;
    if (!CloseChecked(fd, closeError) && ok) {
        error = closeError;
        ok = false;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        error = ErrorText(errno);
        ok = false;
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

bool CheckOutputPath(const std::string& path, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "a directory, not a file";
        return false;
    }
    std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &info) != 0) {
        error = "the folder " + folder + " does not exist";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "the folder " + folder + " is not writable: " + ErrorText(errno);
        return false;
    }
    return true;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {
    }, b{};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace platform
