// The preferences store: typed values under string keys, kept in one JSON file that every change replaces
// atomically. It owns that file and a ".corrupt" copy of an unreadable one; it knows nothing of the keys.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform {

class Preferences {
  public:
    // Loads filePath if it exists; a damaged file is left as it is until the first change moves it aside.
    explicit Preferences(std::filesystem::path filePath);

    // "<config dir>/<appId>/preferences.json", the config dir being $XDG_CONFIG_HOME or ~/.config.
    static std::filesystem::path DefaultPath(std::string_view appId);

    // A key holds one type: a getter asked for another type than the one stored returns its default.
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    bool HasKey(std::string_view key) const;

    // Each change is on disk when it returns true. On false the change stays in memory and the old file
    // stays on disk; the next change or Save tries again.
    bool SetString(std::string_view key, std::string_view value);
    bool SetInt(std::string_view key, int value);
    // NaN and infinities have no JSON form and are refused.
    bool SetFloat(std::string_view key, float value);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();
    // Writes what is in memory; only needed after a failed change.
    bool Save();

    const std::filesystem::path& FilePath() const { return filePath_; }

  private:
    void Load();
    bool Change(std::string_view key, nlohmann::json value);
    bool MoveDamagedFileAside();
    bool WriteFile(const std::string& text);

    std::filesystem::path filePath_;
    nlohmann::json values_ = nlohmann::json::object();
    bool damagedFileOnDisk_ = false;
};

}  // namespace platform
