/*
 * Reads a regular file into a byte vector or a string, and replaces a file by way of a temporary
 * one beside it. Both readers share one template, so their limits and messages agree. A failure
 * returns false with a message in error, after closing the descriptor and removing any temporary
 * file.
 */
#include "platform/services/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Reads errno as it stands, so it must run before close or unlink, which may overwrite it.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Buffer needs clear, size and insert at the end. After a failure it may hold part of the file, so
// its content counts only when the result is true.
template <class Buffer>
bool ReadInto(const std::string& path, std::size_t maxBytes, Buffer& buffer, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Reason(("Could not open " + path).c_str());
        return false;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the answer concerns the very file being read. A
    // folder can be opened read-only and is turned away here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        ::close(fd);
        return false;
    }
    buffer.clear();
    char chunk[64 * 1024];
    while (true) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = Reason(("Could not read " + path).c_str());
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        // Counts the bytes received instead of relying on the reported size, so a file that grows
        // meanwhile is still capped. Exactly maxBytes is accepted.
        if (buffer.size() + static_cast<std::size_t>(got) > maxBytes) {
            error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
            ::close(fd);
            return false;
        }
        buffer.insert(buffer.end(), chunk, chunk + got);
    }
    ::close(fd);
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
    return ReadInto(path, maxBytes, bytes, error);
}

bool ReadWholeTextFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
    return ReadInto(path, maxBytes, text, error);
}

bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size, std::string& error) {
    // Being in the same folder keeps the rename within one file system, as an atomic replacement
    // requires. mkstemp fills in the six X characters in place.
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = Reason(("Could not create a file beside " + path).c_str());
        return false;
    }
    auto fail = [&](const char* what) {
        error = Reason(what);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    };
    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < size) {
        // write may take fewer bytes than asked, so the loop continues from where it stopped.
        ssize_t put = ::write(fd, bytes + written, size - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(("Could not write " + path).c_str());
        }
        written += static_cast<std::size_t>(put);
    }
    // mkstemp creates the file readable by its owner alone; this opens it to all readers. The old
    // file's mode is not carried over.
    if (::fchmod(fd, 0644) != 0) return fail(("Could not set the mode of " + path).c_str());
    // Must precede the rename, or a crash could leave the final name on data that never reached
    // the disk.
    if (::fsync(fd) != 0) return fail(("Could not flush " + path).c_str());
    // Does not use fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        error = Reason(("Could not close " + path).c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = Reason(("Could not replace " + path).c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
