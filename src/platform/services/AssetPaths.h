// Where the program's own files are.
#pragma once

#include <string>
#include <string_view>

#include "platform/services/AssetFolder.h"

namespace platform {

// A picture of the program's own art, by file name ("cat_mango.svg"), wherever the art is (installed beside
// the program, or the source tree).
inline std::string ArtPath(std::string_view file) { return AssetFile("art", file); }

}  // namespace platform
