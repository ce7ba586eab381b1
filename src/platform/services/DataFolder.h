// The app's data folder: where downloaded and cached files live. Created whenever its path is asked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class DataFolder {
  public:
    // overridePath (from --data-dir) replaces the user's folder; a relative one is taken from the current
    // folder.
    explicit DataFolder(std::string_view appId, std::optional<std::filesystem::path> overridePath = {});

    // $XDG_DATA_HOME/<appId>, or ~/.local/share/<appId>.
    static std::filesystem::path DefaultPath(std::string_view appId);
    // The folder the constructor settles on, without touching the disk.
    static std::filesystem::path ChoosePath(std::string_view appId,
                                            const std::optional<std::filesystem::path>& overridePath);

    // The folder, created with its parents if missing; a failure is logged once and the path still returned.
    const std::filesystem::path& Path();
    // Path() as text without a trailing separator, ready for appending "/name".
    std::string PathText();

    bool Exists() const;

  private:
    bool EnsureCreated();

    std::filesystem::path path_;
    bool failureLogged_ = false;
};

}  // namespace platform
