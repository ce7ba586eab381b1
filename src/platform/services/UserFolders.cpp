/*
 * Works out the user's folders from environment variables, with a fallback for each. HomeFolder is
 * the base: UserBaseFolder joins its fallback onto it, and MusicFolder needs both, one to expand
 * "$HOME" and one to find the settings file it scans. Nothing here creates a folder or checks that
 * it exists.
 */
#include "platform/services/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/services/FileAccess.h"

namespace platform {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when it has no limit to give. The strings in entry point into this
    // buffer, so the returned path is built while it is still alive.
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::filesystem::path UserBaseFolder(const char* environmentVariable, std::string_view homeRelativeFallback) {
    if (const char* value = std::getenv(environmentVariable); value && *value) {
        std::filesystem::path folder(value);
        if (folder.is_absolute()) return folder;
    }
    return HomeFolder() / homeRelativeFallback;
}

std::filesystem::path MusicFolder() {
    std::filesystem::path home = HomeFolder();
    // Must come before the joins below, which would turn an empty home into relative paths such as
    // "Music".
    if (home.empty()) return {};
    std::filesystem::path fallback = home / "Music";
    auto dirs = UserBaseFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs";
    FileRead read = ReadFileCapped(dirs.string(), 64 * 1024);
    if (!read.ok) return fallback;
    // Lines such as XDG_MUSIC_DIR="$HOME/Music"; the last one counts.
    std::filesystem::path found;
    size_t at = 0;
    while (at < read.bytes.size()) {
        size_t end = read.bytes.find('\n', at);
        if (end == std::string::npos) end = read.bytes.size();
        std::string line = read.bytes.substr(at, end - at);
        at = end + 1;
        const std::string key = "XDG_MUSIC_DIR=\"";
        // The size test demands a closing quote of its own: a line that is just the key ends in
        // the opening quote, and the length below would drop under zero.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.find('\0') != std::string::npos) continue;
        if (value.rfind("$HOME", 0) == 0) {
            std::string rest = value.substr(5);
            // Accepts "$HOME" and "$HOME/Music" but not "$HOMEX/Music".
            if (!rest.empty() && rest.front() != '/') continue;
            // The leading slash is cut because joining an absolute path would discard home.
            found = rest.size() > 1 ? home / rest.substr(1) : home;
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    // A folder set to the home itself means "not set" in those files.
    return found.empty() || found == home ? fallback : found;
}

}  // namespace platform
