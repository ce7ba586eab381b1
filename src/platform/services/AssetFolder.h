// Where the program's own files are: the art, the song, the effects and the default configuration. An
// installed program finds them relative to its own location ("<prefix>/bin/catstage" reads
// "<prefix>/share/catstage/"); a program run from its build tree reads the art and configuration from the
// source tree and the generated song and effects from the build tree. The environment variable
// CATSTAGE_ASSETS names a folder to use instead (for development), laid out as the installed one.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The folder of one kind of asset: "art", "song", "sfx" or "config".
std::string AssetFolder(std::string_view kind);
// A file of one kind: AssetFile("art", "record.svg").
std::string AssetFile(std::string_view kind, std::string_view name);
// Where the assets come from, for the log: the installed or overriding folder, or "the build tree".
std::string AssetOrigin();

}  // namespace platform
