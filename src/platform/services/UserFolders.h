// Where the user's per-app folders live under the XDG base-folder rules.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The folder named by the environment variable when it holds an absolute path (relative ones are ignored,
// as the XDG rules ask), otherwise the home folder joined with homeRelativeFallback.
std::filesystem::path UserBaseFolder(const char* environmentVariable, std::string_view homeRelativeFallback);

// The user's music folder: XDG_MUSIC_DIR from "user-dirs.dirs" in the config folder ("$HOME/..." or an
// absolute path), otherwise ~/Music; empty when no home is known.
std::filesystem::path MusicFolder();

// $HOME, or the account's home from the user database when HOME is unset; empty when neither is known.
std::filesystem::path HomeFolder();

}  // namespace platform
