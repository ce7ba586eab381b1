// Where the program's own files are.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A picture of the program's own art, by file name ("cat_mango.svg").
inline std::string ArtPath(std::string_view file) {
    return std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/art/" + std::string(file);
}

}  // namespace platform
