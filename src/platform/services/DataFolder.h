// The app's data folder: where downloaded and cached files live. Created whenever its path is asked for. One
// running instance holds it at a time, through a lock on a file inside it.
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
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // The file inside the folder whose lock says that an instance runs with it.
    static constexpr const char* kLockFileName = "instance.lock";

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

    // Takes the folder for this instance until it is destroyed (an exclusive lock on kLockFileName). False,
    // with the reason, when another process holds it or the lock file cannot be opened; the folder is then
    // left as it was.
    bool Lock(std::string& error);

  private:
    bool EnsureCreated();

    std::filesystem::path path_;
    bool failureLogged_ = false;
    int lockFd_ = -1;
};

}  // namespace platform
