// A fresh home folder for a test: HOME and the XDG base folders point inside it.
#pragma once

#include <filesystem>

namespace testing_support {

// The name every test home starts with, under the system's temporary folder.
inline constexpr const char* kTestHomePrefix = "catstage-home-";

// Makes a new home folder with its .config, .local/share, .cache and .local/state folders, points HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME at them and returns the home (empty
// when it could not be made; the environment is then left as it was).
std::filesystem::path MakeTestHome();

}  // namespace testing_support
