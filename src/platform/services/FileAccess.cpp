/*
 * Reads whole files up to a cap and replaces files by way of a temporary neighbour. A read opens
 * the path first and then judges the type from the descriptor, so the file that was checked is the
 * file that is read. A write runs Begin, Write and Commit in that order, and a writer dropped
 * before Commit cleans up through Abandon. The temporary names made in Begin follow a fixed
 * pattern, which the leftover cleanup uses to recognise files from runs that died. Failures come
 * back as a short reason in the caller's string.
 */
#include "platform/services/FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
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
    if (S_ISLNK(mode)) return "a symbolic link, not a regular file";
    return "not a regular file";
}

// Begin builds names from this mark and the suffix length, and IsTemporaryName looks for both.
// Changing either means that leftovers named the old way are no longer recognised.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryRandomChars = 6;
// Keeps ".<name>.tmp-XXXXXX" within the 255 bytes a file name may have.
constexpr size_t kMaxTemporaryBaseBytes = 200;

// Six letters or digits, different on every call: from the kernel's generator, or failing that from the
// process, the clock and a counter (the exclusive create still catches any clash).
std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTemporaryRandomChars];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<std::uint64_t> counter{0};
        // The six bytes taken below are bits 0 to 47, lowest first. The shift by 40 puts the
        // counter's low bits into the sixth byte, so they reach the suffix.
        std::uint64_t mixed =
            static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (counter.fetch_add(1) << 40);
        for (auto& byte : bytes) {
            byte = static_cast<unsigned char>(mixed);
            mixed = mixed >> 8 | mixed << 56;
        }
    }
    std::string suffix;
    // The array's size counts its closing NUL, so the divisor is 62. Byte 255 gives 255 % 62 = 7,
    // the letter 'H'.
    for (unsigned char byte : bytes) suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return suffix;
}

// Best effort: the rename has already happened by now, so a failure here is not reported and does
// not change what Commit returns.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

// write may take fewer bytes than it was offered, so the loop goes on from the count so far. On
// failure some of the bytes may already be in the file.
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

// A bare "save.dat" has no parent and gives ".", so that joining "/name" to the result does not
// point at the root.
std::string FolderOf(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

}  // namespace

// Uses the largest unit that divides the size exactly, so nothing is rounded: 65536 gives "64
// KiB", but 1536 stays "1536 bytes".
std::string DescribeBytes(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

int OpenRegularFile(const std::string& path, std::string& error, FileFailure* failure, Links links) {
    auto fail = [&](FileFailure kind, std::string why) {
        if (failure) *failure = kind;
        error = std::move(why);
        return -1;
    };
    // Non-blocking, so a FIFO with no writer cannot stall the open; the type is checked before any read.
    int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow);
    if (fd < 0) {
        int code = errno;
        // With O_NOFOLLOW, a link at the path itself makes open fail with ELOOP. When links are
        // followed, ELOOP means a chain that cannot be resolved and is reported as Unreadable.
        if (code == ELOOP && links == Links::Refuse) return fail(FileFailure::NotRegular, KindOf(S_IFLNK));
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
    // Non-blocking mode was only needed for the open, so callers get an ordinary descriptor.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (failure) *failure = FileFailure::None;
    return fd;
}

// An empty file succeeds with empty bytes. On failure the bytes are empty too, so a partial read
// is never handed out.
FileRead ReadFileCapped(const std::string& path, std::size_t capBytes, Links links) {
    FileRead result;
    int fd = OpenRegularFile(path, result.error, &result.failure, links);
    if (fd < 0) return result;
    // The size on disk is only a hint (the file may grow or lie, as /proc files do): reading stops at the cap
    // plus one byte whatever it says.
    struct stat info {};
    size_t hint = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    result.bytes.reserve(std::min(hint, capBytes) + 1);
    std::vector<char> chunk(64 * 1024);
    while (result.bytes.size() <= capBytes) {
        // The extra byte tells "exactly at the cap" from "over it". With a cap of 10, a 25-byte
        // file yields up to 11 bytes and is refused, while a 10-byte file fills 10, then asks for
        // 1 more, gets 0 and is accepted.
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

bool ReplacingFile::Begin(const std::string& target, std::string& error, unsigned newMode) {
    // Drops a write still in progress, so one object can be used for several files in turn.
    Abandon();
    struct stat info {};
    bool replacesRegular = false;
    // lstat judges a link itself and not what it points to. A link passes, but its mode is not
    // carried over, so the file replacing it gets newMode.
    if (lstat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            error = KindOf(info.st_mode);
            return false;
        }
        replacesRegular = S_ISREG(info.st_mode);
    } else if (errno != ENOENT) {
        error = ErrorText(errno);
        return false;
    }
    std::filesystem::path targetPath(target);
    std::string base = targetPath.filename().string();
    // A path ending in a slash, such as "saves/", has no file name to write to.
    if (base.empty()) {
        error = "a directory, not a file";
        return false;
    }
    // The cut affects only the temporary name, as Commit renames to the full target.
    // IsTemporaryName checks the leading dot and the tail, so it still recognises a shortened
    // name.
    if (base.size() > kMaxTemporaryBaseBytes) base.resize(kMaxTemporaryBaseBytes);
    std::string folder = FolderOf(target);
    const mode_t mode = static_cast<mode_t>(newMode & 0777);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = folder + "/." + base + std::string(kTemporaryMark) + RandomSuffix();
        // Exclusive and without following: a name someone planted (a link, a FIFO) is never opened.
        int fd = open(temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = ErrorText(errno);
            return false;
        }
        // The mode given to open is reduced by the umask, but fchmod is not. Under umask 022 a
        // 0664 target therefore stays 0664.
        if (replacesRegular) (void)fchmod(fd, info.st_mode & 07777);
        // The members are set only once the file exists, so a failed Begin leaves Abandon nothing
        // to remove.
        fd_ = fd;
        target_ = target;
        temporary_ = std::move(temporary);
        return true;
    }
    error = "no free temporary name in " + folder;
    return false;
}

// After a failure the file stays open and may hold part of the bytes. Commit does not know of it,
// so the caller must stop there and let Abandon run.
bool ReplacingFile::Write(std::string_view bytes, std::string& error) {
    if (fd_ < 0) {
        error = "the file is not open";
        return false;
    }
    return WriteAll(fd_, bytes, error);
}

// The order matters: the data is flushed before the rename, so the target's name never points at
// contents still waiting to be written. Whatever the result, the object ends up closed and needs a
// new Begin.
bool ReplacingFile::Commit(std::string& error) {
    if (fd_ < 0) {
        error = "the file is not open";
        return false;
    }
    bool ok = true;
    // EINVAL means that this kind of file cannot be synced, which does not count as a failed
    // write.
    if (fsync(fd_) != 0 && errno != EINVAL) {
        error = ErrorText(errno);
        ok = false;
    }
    // Cleared before the close, so that a later Abandon cannot close the same number again after
    // it has been reused.
    int fd = fd_;
    fd_ = -1;
    // close can report a late write error. An earlier fsync error is kept, as it came first.
    if (close(fd) != 0 && ok) {
        error = ErrorText(errno);
        ok = false;
    }
    if (ok && rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = errno == EISDIR ? "a directory, not a file" : ErrorText(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temporary_.c_str());
    } else {
        // Syncing the folder makes the rename itself survive a power cut.
        SyncFolder(FolderOf(target_));
    }
    // After the rename the temporary name is no longer ours, and an empty name keeps Abandon from
    // unlinking it.
    temporary_.clear();
    return ok;
}

void ReplacingFile::Abandon() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

// The chain stops at the first failure, and the destructor of `file` then removes the temporary
// file.
bool WriteFileChecked(const std::string& path, std::string_view bytes, std::string& error, unsigned newMode) {
    ReplacingFile file;
    return file.Begin(path, error, newMode) && file.Write(bytes, error) && file.Commit(error);
}

bool IsTemporaryName(std::string_view fileName) {
    // The shortest match has 13 characters: a dot, one character of the name, the five of the mark
    // and six random ones, as in ".a.tmp-Ab3dE9".
    if (fileName.size() < 2 + kTemporaryMark.size() + kTemporaryRandomChars || fileName[0] != '.')
        return false;
    std::string_view mark = fileName.substr(fileName.size() - kTemporaryRandomChars - kTemporaryMark.size(),
                                            kTemporaryMark.size());
    if (mark != kTemporaryMark) return false;
    return std::all_of(fileName.end() - kTemporaryRandomChars, fileName.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Cannot tell a dead run's file from one that a live ReplacingFile is still writing, so call it
// while no write is under way in the folder. A folder that cannot be opened counts as 0 removed.
int RemoveLeftoverTemporaryFiles(const std::string& folder) {
    int removed = 0;
    DIR* listing = opendir(folder.c_str());
    if (!listing) return 0;
    // Entries are checked and removed relative to the listed folder, even if its path changes
    // meanwhile. closedir also closes this descriptor.
    int folderFd = dirfd(listing);
    while (dirent* entry = readdir(listing)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        // Only files and links go: a folder of that name is not one of ours.
        struct stat info {};
        if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
        if (unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(listing);
    return removed;
}

bool CheckOutputPath(const std::string& path, std::string& error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        error = KindOf(info.st_mode);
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
    // Creating and renaming need write and search permission on the folder. The target's own
    // permissions do not matter, because it is replaced and not written to.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "the folder " + folder + " is not writable: " + ErrorText(errno);
        return false;
    }
    return true;
}

// stat follows links, so a link and its target count as the same file, as do two hard links. If
// either path cannot be examined, the answer is false.
bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {
    }, b{};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace platform
