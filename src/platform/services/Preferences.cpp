/*
 * Keeps a JSON object of strings and numbers in memory and mirrors it to one file. Construction
 * loads the file once; the getters then read memory alone, while an accepted change edits memory
 * and rewrites the whole file through Save. A load that fails for any reason but a missing file
 * raises a flag, and the next Save first renames the unreadable file, so its content is not
 * overwritten by the fresh one. Text is checked for UTF-8 before it enters the object, since one
 * bad string would make every later encoding fail.
 */
#include "platform/services/Preferences.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/services/FileAccess.h"
#include "platform/services/UserFolders.h"

namespace platform {
namespace {

// A preferences file is a few hundred bytes; anything this large is not one of ours.
constexpr size_t MaxFileBytes = 4 * 1024 * 1024;

// Uses the encoder itself as the test: dump() throws on invalid UTF-8 by default, so text that
// passes here cannot make the dump in Save throw later.
bool IsValidUtf8(std::string_view text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// The number tests cover signed, unsigned and floating values; booleans, null, arrays and nested
// objects are turned away.
bool IsStorable(const nlohmann::json& value) {
    return value.is_string() || value.is_number_integer() || value.is_number_float();
}

}  // namespace

Preferences::Preferences(std::filesystem::path filePath) : filePath_(std::move(filePath)) { Load(); }

std::filesystem::path Preferences::DefaultPath(std::string_view appId) {
    return UserBaseFolder("XDG_CONFIG_HOME", ".config") / appId / "preferences.json";
}

void Preferences::Load() {
    const std::string name = filePath_.string();
    FileRead file = ReadFileCapped(name, MaxFileBytes, Links::Refuse);
    if (!file.ok) {
        // A missing file is the normal first run: there is nothing to preserve, so the flag stays
        // down and no warning is logged.
        if (file.failure == FileFailure::NotFound) return;
        Log::Warning("Preferences: could not read " + name + ": " + file.error + "; starting empty");
        damagedFileOnDisk_ = true;
        return;
    }
    const std::string& text = file.bytes;

    // With exceptions off, malformed text gives a discarded value, which is not an object either.
    // The one test below therefore catches broken syntax, an empty file and valid JSON such as [1,
    // 2].
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        Log::Warning("Preferences: " + name + " is not a JSON object; starting empty and keeping it as " +
                     name + ".corrupt on the next change");
        damagedFileOnDisk_ = true;
        return;
    }
    // Entries are filtered one by one, so an unsupported value costs only itself. The next
    // successful save drops it from the file too, because only values_ is written.
    for (auto& [key, value] : parsed.items()) {
        if (IsStorable(value)) {
            values_[key] = std::move(value);
        } else {
            Log::Warning("Preferences: ignoring \"" + key + "\" in " + name + ": not a string or a number");
        }
    }
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
    auto found = values_.find(key);
    if (found == values_.end() || !found->is_string()) return std::string(defaultValue);
    return found->get<std::string>();
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
    auto found = values_.find(key);
    if (found == values_.end()) return defaultValue;
    // This test must come first: is_number_integer is true for unsigned values as well. Read as
    // int64_t, 18446744073709551615 would become -1 and pass the range check below; here it
    // exceeds INT_MAX and gives the default.
    if (found->is_number_unsigned()) {
        auto value = found->get<uint64_t>();
        return value <= uint64_t{INT_MAX} ? static_cast<int>(value) : defaultValue;
    }
    if (found->is_number_integer()) {
        auto value = found->get<int64_t>();
        return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : defaultValue;
    }
    return defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
    auto found = values_.find(key);
    // Whole floats still come back as floats, because the encoder writes 1.0 as "1.0". A plain 1
    // typed into the file is an integer and gives the default.
    if (found == values_.end() || !found->is_number_float()) return defaultValue;
    return static_cast<float>(found->get<double>());
}

bool Preferences::HasKey(std::string_view key) const { return values_.contains(key); }

bool Preferences::SetString(std::string_view key, std::string_view value) {
    if (!IsValidUtf8(value)) {
        Log::Warning("Preferences: refusing a value for \"" + std::string(key) + "\" that is not UTF-8 text");
        return false;
    }
    return Change(key, nlohmann::json(value));
}

bool Preferences::SetInt(std::string_view key, int value) { return Change(key, nlohmann::json(value)); }

bool Preferences::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        Log::Warning("Preferences: refusing a value for \"" + std::string(key) +
                     "\" that is not a finite number");
        return false;
    }
    // Widening to double is exact, so the cast back in GetFloat returns the same float.
    return Change(key, nlohmann::json(static_cast<double>(value)));
}

bool Preferences::DeleteKey(std::string_view key) {
    auto found = values_.find(key);
    // Nothing changes, so nothing is written, and an earlier failed save is not retried here.
    if (found == values_.end()) return true;
    values_.erase(found);
    return Save();
}

bool Preferences::DeleteAll() {
    // An empty object rather than null, so the saved file is still one that Load accepts.
    values_ = nlohmann::json::object();
    return Save();
}

// The shared path of the three setters. Keys are checked as string values are, because dump()
// encodes both; a refused key leaves memory and file as they were.
bool Preferences::Change(std::string_view key, nlohmann::json value) {
    if (!IsValidUtf8(key)) {
        Log::Warning("Preferences: refusing a key that is not UTF-8 text");
        return false;
    }
    values_[std::string(key)] = std::move(value);
    return Save();
}

// Encoding comes first, so a failure there touches nothing on disk. If the damaged file cannot be
// moved aside, the write is given up, because it would replace the only copy.
bool Preferences::Save() {
    std::string text;
    try {
        text = values_.dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        Log::Error("Preferences: could not encode " + filePath_.string() + ": " + error.what());
        return false;
    }
    if (damagedFileOnDisk_ && !MoveDamagedFileAside()) return false;
    return WriteFile(text);
}

bool Preferences::MoveDamagedFileAside() {
    const std::string name = filePath_.string();
    const std::string aside = name + ".corrupt";
    // ENOENT passes because the file has vanished since Load and no longer needs moving. An older
    // ".corrupt" file is replaced by the rename.
    if (std::rename(name.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        Log::Error("Preferences: could not write " + name + ": moving the unreadable file aside to " + aside +
                   " failed: " + std::string(std::strerror(errno)));
        return false;
    }
    Log::Info("Preferences: kept the unreadable " + name + " as " + aside);
    // Cleared only after the move: a failed move is tried again by the next Save, and later saves
    // do not move a good file aside.
    damagedFileOnDisk_ = false;
    return true;
}

bool Preferences::WriteFile(const std::string& text) {
    const std::string name = filePath_.string();
    const std::filesystem::path folder = filePath_.has_parent_path() ? filePath_.parent_path() : ".";
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    if (folderError) {
        Log::Error("Preferences: could not write " + name + ": cannot create " + folder.string() + ": " +
                   folderError.message());
        return false;
    }

    // The old file is replaced only by a complete, synced copy, so a crash leaves one or the other whole.
    std::string error;
    if (!WriteFileChecked(name, text, error, 0600)) {
        Log::Error("Preferences: could not write " + name + ": " + error);
        return false;
    }
    return true;
}

}  // namespace platform
