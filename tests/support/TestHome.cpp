/*
 * Builds a private home folder for a test and redirects the process's environment to it. Folders
 * come first and variables last, so a failure on the way leaves the environment alone. Programs
 * started afterwards inherit the new values.
 */
#include "support/TestHome.h"

#include <stdlib.h>

#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

std::filesystem::path MakeTestHome() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / (std::string(kTestHomePrefix) + "XXXXXX")).string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // copy of the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return {};
    std::filesystem::path home(name.data());
    const std::pair<const char*, const char*> folders[] = {{"XDG_CONFIG_HOME", ".config"},
                                                           {"XDG_DATA_HOME", ".local/share"},
                                                           {"XDG_CACHE_HOME", ".cache"},
                                                           {"XDG_STATE_HOME", ".local/state"}};
    for (const auto& [variable, relative] : folders) {
        std::filesystem::create_directories(home / relative, error);
        if (error) {
            // A half-made home is removed here, since the caller gets an empty path and could not
            // find it.
            std::filesystem::remove_all(home, error);
            return {};
        }
    }
    setenv("HOME", home.c_str(), 1);
    for (const auto& [variable, relative] : folders) setenv(variable, (home / relative).c_str(), 1);
    return home;
}

}  // namespace testing_support
