#include "platform/services/AssetFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// The folder laid out as installed, or empty when the program runs from its build tree.
const std::string& InstalledRoot() {
    static const std::string root = [] {
        std::error_code ec;
        if (const char* override = std::getenv("CATSTAGE_ASSETS"); override && *override)
            return std::filesystem::absolute(override, ec).lexically_normal().string();
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::string();
        std::filesystem::path share = (self.parent_path() / ".." / "share" / "catstage").lexically_normal();
        if (std::filesystem::is_directory(share / "art", ec)) return share.string();
        return std::string();
    }();
    return root;
}

}  // namespace

std::string AssetFolder(std::string_view kind) {
    const std::string& root = InstalledRoot();
    if (!root.empty()) return root + "/" + std::string(kind);
    // The build tree: generated files in the build's asset folder, the rest in the sources.
    if (kind == "song" || kind == "song2" || kind == "sfx")
        return std::string(CATSTAGE_ASSET_DIR) + "/" + std::string(kind);
    return std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/" + std::string(kind);
}

std::string AssetFile(std::string_view kind, std::string_view name) {
    return AssetFolder(kind) + "/" + std::string(name);
}

std::string AssetOrigin() {
    const std::string& root = InstalledRoot();
    return root.empty() ? std::string("the build tree") : root;
}

}  // namespace platform
