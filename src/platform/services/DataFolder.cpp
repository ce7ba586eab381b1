/*
 * Settles on one folder path at construction and creates the folder only when the path is asked
 * for or locked. Path, PathText and Lock all go through EnsureCreated, so the folder exists before
 * a name is joined to it, unless creating it failed. The descriptor kept by Lock holds the folder
 * for this instance until the destructor closes it.
 */
#include "platform/services/DataFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/services/UserFolders.h"

namespace platform {

DataFolder::DataFolder(std::string_view appId, std::optional<std::filesystem::path> overridePath)
    : path_(ChoosePath(appId, overridePath)) {}

// Closing the descriptor drops the flock. The lock file stays on disk, so its presence alone does
// not mean that an instance is running.
DataFolder::~DataFolder() {
    if (lockFd_ >= 0) close(lockFd_);
}

std::filesystem::path DataFolder::ChoosePath(std::string_view appId,
                                             const std::optional<std::filesystem::path>& overridePath) {
    std::filesystem::path path = DefaultPath(appId);
    if (overridePath && !overridePath->empty()) {
        std::error_code error;
        path = std::filesystem::absolute(*overridePath, error);
        // On an error absolute() returns an empty path, so the path as given is used instead.
        if (error) path = *overridePath;
    }
    // "dir/" and "dir" name the same folder; keep one spelling so joined paths never hold "//".
    path = path.lexically_normal();
    // "/data/cats/" has an empty last name, so its parent "/data/cats" is taken. The root "/" has
    // no relative part and stays.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

std::filesystem::path DataFolder::DefaultPath(std::string_view appId) {
    return UserBaseFolder("XDG_DATA_HOME", ".local/share") / appId;
}

const std::filesystem::path& DataFolder::Path() {
    EnsureCreated();
    return path_;
}

std::string DataFolder::PathText() { return Path().string(); }

bool DataFolder::Exists() const {
    std::error_code error;
    return std::filesystem::is_directory(path_, error);
}

bool DataFolder::Lock(std::string& error) {
    // A second open would get its own file description, and flock would refuse it because of the
    // lock already held here.
    if (lockFd_ >= 0) return true;
    if (!EnsureCreated()) {
        error = "the folder cannot be created";
        return false;
    }
    const std::string lockPath = (path_ / kLockFileName).string();
    // Not through a link, not blocking on a FIFO, and not handed to programs the app starts.
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        error = "cannot open its lock file " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = "its lock file " + lockPath + " is not a regular file";
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno.
        int code = errno;
        close(fd);
        error = code == EWOULDBLOCK ? "another instance is running with it"
                                    : "cannot lock " + lockPath + ": " + std::strerror(code);
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool DataFolder::EnsureCreated() {
    // Checked on every ask, so a folder removed while the app runs comes back on the next use.
    std::error_code error;
    std::filesystem::create_directories(path_, error);
    if (error || !Exists()) {
        if (!failureLogged_) {
            Log::Error("Data folder: could not create " + path_.string() + ": " +
                       (error ? error.message() : std::string("a file is in the way")));
            failureLogged_ = true;
        }
        return false;
    }
    // Lets a later failure be logged again.
    failureLogged_ = false;
    return true;
}

}  // namespace platform
