/*
 * Fetches a catalogue of promoted apps, or reads its local copy, keeps their icons as files and
 * turns those into sprites for the panel. OnFirstFrame picks the source and starts GetFile, which
 * trims the entries, starts icon downloads, writes the local copy with its date and starts
 * LoadCrosspromos. That parses the text again after a delay, fills links, names and sprites in
 * step with data, and starts the panel's GetItems. The stages hand over through the members json
 * and data, so their order matters.
 */
#include "promo/Crosspromotion.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/core/Engine.h"
#include "platform/core/InstanceClaim.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/render/ImageProbe.h"
#include "platform/render/ImageStore.h"
#include "platform/services/AppServices.h"
#include "platform/services/DataFolder.h"
#include "platform/services/FileAccess.h"
#include "platform/services/Preferences.h"
#include "promo/CrossPromoPopulate.h"
#include "promo/JsonHelper.h"
#include "shell/ZorvikManager.h"

using platform::Log;
using platform::Ref;
using platform::Routine;
using platform::WaitSeconds;

platform::Ref<Crosspromotion> Crosspromotion::instance;

namespace {

constexpr double kRetrySeconds = 10;
constexpr double kLoadDelaySeconds = 3;
// 4 << 20 is 4,194,304 bytes, the most that loadImage reads from an icon file.
constexpr std::size_t kIconFileMaxBytes = 4 << 20;
constexpr double kSecondsPerDay = 86400;

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Returns at least one part, even for an empty text, so callers may use back() without a test.
// "a/b" gives "a" and "b"; "a/" gives "a" and an empty part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// PNG and JPEG are the kinds we decode; their signature says so even when the rest is damaged.
bool IsDecodableKind(const std::vector<std::uint8_t>& bytes) {
    platform::ImageHeader header;
    platform::ProbeImageHeader(bytes.data(), bytes.size(), header);
    return header.format == platform::ImageFormat::Png || header.format == platform::ImageFormat::Jpeg;
}

bool IsControl(char c) {
    // Through unsigned char, because bytes of UTF-8 text from 0x80 up may be negative as plain
    // char and would then pass as below 0x20.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The name as the catalogue gives it, each path separator made '_'.
std::string WithoutSeparators(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return name;
}

// A plain file name: not "." or "..", no separator, no control character (a NUL would cut the path, an
// escape sequence would reach every log line that shows it), and short enough to be created.
bool IsPlainFileName(const std::string& file) {
    return !file.empty() && file != "." && file != ".." &&
           file.size() <= Crosspromotion::kIconFileNameMaxBytes &&
           std::none_of(file.begin(), file.end(), [](char c) { return c == '/' || IsControl(c); });
}

// Keeps a file name free of separators and control characters, and short.
std::string SafeFilePart(const std::string& text, std::size_t maxBytes) {
    std::string safe;
    for (char c : text) {
        bool unsafe = c == '/' || c == '\\' || IsControl(c);
        safe.push_back(unsafe ? '_' : c);
    }
    if (safe.size() > maxBytes) {
        safe.resize(maxBytes);
        // Cut before a partial UTF-8 sequence rather than inside it.
        std::size_t end = safe.size();
        while (end > 0 && (static_cast<unsigned char>(safe[end - 1]) & 0xC0) == 0x80) --end;
        // Drops the lead byte left at the end. With a limit of 3, "ab" followed by a two-byte
        // letter is cut to "ab" and its lead byte, and this step leaves "ab". A multi-byte letter
        // that ends exactly at the limit goes as well.
        if (end > 0 && static_cast<unsigned char>(safe[end - 1]) >= 0xC0) --end;
        safe.resize(end);
    }
    return safe;
}

}  // namespace

void Crosspromotion::OnCreated() { platform::ClaimInstance(instance, *this); }

// The part after the last dot: "com.example.game" gives "game". DropOwnEntry compares it with
// LinkKeyOf, upper and lower case counting as different.
std::string Crosspromotion::AppKeyOf(const std::string& identifier) {
    return SplitAt(identifier, '.').back();
}

// Trailing slashes go first, as otherwise the last segment would be empty: "store/game//" gives
// "game".
std::string Crosspromotion::LinkKeyOf(const std::string& link) {
    std::string trimmed = link;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    return SplitAt(trimmed, '/').back();
}

// Includes the dot and whatever follows it in the last segment: "a/logo.png" gives ".png". A
// segment with no dot, or ending in one, has no extension.
std::string Crosspromotion::IconExtensionOf(const std::string& iconAddress) {
    std::string segment = SplitAt(iconAddress, '/').back();
    std::size_t dot = segment.rfind('.');
    if (dot == std::string::npos || dot + 1 == segment.size()) return {};
    return segment.substr(dot);
}

std::string Crosspromotion::IconFileNameOf(const std::string& name, const std::string& iconAddress,
                                           const std::string& suffix) {
    std::string extension = IconExtensionOf(iconAddress);
    // The usual way out: the name stays recognisable, and "My/App" with ".png" becomes
    // "My_App.png". The steps below run only for names that are too long, hold control characters
    // or are not usable as a file name.
    std::string plain = WithoutSeparators(name) + suffix + extension;
    if (IsPlainFileName(plain)) return plain;
    extension = SafeFilePart(extension, 16);
    // The name gets what the extension (at most 16 bytes) and the suffix leave over, so the limit
    // shortens the name and never the suffix that keeps two apps apart. kIconFileNameMaxBytes must
    // be larger than those two together.
    std::string base = SafeFilePart(name, kIconFileNameMaxBytes - extension.size() - suffix.size());
    if (suffix.empty() && (base + extension).empty()) return "_";
    // Underscores replace the dots, one more than there were: "." becomes "__" and ".." becomes
    // "___", both different from the "_" used for an empty name.
    if (suffix.empty() && (base + extension == "." || base + extension == ".."))
        base = std::string(base.size() + 1, '_');
    return base + suffix + extension;
}

// Gives one file name per entry, at the same index, or none where the entry has no icon address.
// Names are first made independently and grouped by result; then just the groups shared by
// different apps are renamed.
std::vector<std::optional<std::string>> Crosspromotion::IconFileNamesOf(const std::vector<AppData>& entries) {
    std::vector<std::optional<std::string>> files(entries.size());
    // What makes an entry one app here: its name (or none) and its icon's address.
    auto identity = [](const AppData& entry) {
        // The leading "1" or "0" keeps an entry with an empty name apart from one with no name at
        // all.
        return (entry.name ? "1" + *entry.name : std::string("0")) + '\n' + entry.icon.value_or("");
    };
    std::map<std::string, std::vector<std::size_t>> byFile;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const AppData& entry = entries[i];
        if (!entry.icon || entry.icon->empty()) continue;
        files[i] = IconFileNameOf(entry.name.value_or(""), *entry.icon);
        byFile[*files[i]].push_back(i);
    }
    for (auto& [file, members] : byFile) {
        std::set<std::string> apps, ownNameApps;
        for (std::size_t i : members) {
            apps.insert(identity(entries[i]));
            const AppData& entry = entries[i];
            // Marks the apps whose name gave this file name without any replacement; they have the
            // better claim to it.
            if (entry.name && file == *entry.name + IconExtensionOf(*entry.icon))
                ownNameApps.insert(identity(entry));
        }
        if (apps.size() == 1) continue;  // the same app listed twice: one file
        for (std::size_t i : members) {
            std::string app = identity(entries[i]);
            // With "A_B" and "A/B" both using ".png", the two map to "A_B.png". The first keeps
            // it, as its name was not altered, and the second gets a suffix. Two apps of the same
            // name with different icon addresses have equal claims, so both get one.
            if (ownNameApps.size() == 1 && ownNameApps.count(app)) continue;
            // FNV-1a of the app's identity, so the suffix stays with the app whatever the order.
            std::uint32_t hash = 2166136261u;
            for (char c : app) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
            // Room for '~', eight hex digits and the closing NUL.
            char suffix[10];
            std::snprintf(suffix, sizeof suffix, "~%08x", hash);
            files[i] = IconFileNameOf(entries[i].name.value_or(""), *entries[i].icon, suffix);
        }
    }
    return files;
}

// Ends in a slash, so a file name can be appended directly. Empty without a data folder, which
// makes IsOwnIconPath refuse every path.
std::string Crosspromotion::ImagesFolder() const {
    auto* folder = GetEngine().GetServices().Get<platform::DataFolder>();
    return folder ? folder->PathText() + "/images/" : std::string();
}

bool Crosspromotion::IsOwnIconPath(const std::string& path) const {
    // The folder's own text, then one plain name: nothing after it can climb out ("..", a '/').
    std::string images = ImagesFolder();
    return !images.empty() && path.starts_with(images) && IsPlainFileName(path.substr(images.size()));
}

std::string Crosspromotion::CachePath() const {
    auto* folder = GetEngine().GetServices().Get<platform::DataFolder>();
    return folder ? folder->PathText() + "/crosspromo.json" : std::string("crosspromo.json");
}

void Crosspromotion::OnFirstFrame() {
    auto& services = GetEngine().GetServices();
    auto* prefs = services.Get<platform::Preferences>();
    // Later steps use these services without testing them again: DropOwnEntry needs AppServices,
    // and GetFile needs Preferences to store the date.
    if (!prefs || !services.Get<platform::AppServices>() || !services.Get<platform::DataFolder>()) {
        Log::Error("Crosspromotion needs the preferences, app and data folder services");
        return;
    }
    std::string appVersion(platform::AppServices::VersionText());
    // A new app version forgets the date, which makes this start fetch the catalogue instead of
    // using the local copy.
    if (prefs->GetString("version") != appVersion) {
        prefs->DeleteKey("crossdate");
        prefs->SetString("version", appVersion);
    }
    bool local = false;
    if (prefs->HasKey("crossdate")) {
        std::string stored = prefs->GetString("crossdate");
        if (auto when = platform::ParseIso8601(stored)) {
            // Fractions of a day count: 36 hours are 1.5 days, which is then compared with
            // kFreshDays.
            double days = std::chrono::duration<double>(localClock() - *when).count() / kSecondsPerDay;
            if (days <= kFreshDays) {
                Log::Info("Crosspromo data is recent");
                local = true;
            }
        } else {
            Log::Info("Crosspromo date \"" + stored + "\" cannot be read; fetching the catalogue");
        }
    }
    StartRoutine(GetFile(local));
}

// Gets the catalogue text from the server or the local copy, then takes both through the same
// trimming, so a copy written by another build of the app is checked again. A failed attempt
// starts a new GetFile(false) after 10 seconds and ends, so an unreadable local copy is not tried
// twice.
Routine Crosspromotion::GetFile(bool local) {
    if (!local) {
        platform::HttpRequest request(GetEngine(), catalogueAddress);
        request.SetMaxBodyBytes(kCatalogueMaxBytes);
        co_await request.Send();
        if (request.Outcome() != platform::HttpOutcome::Success) {
            Log::Info(request.ErrorText());
            Log::Warning("JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...");
            downloadFailed_ = true;
            co_await WaitSeconds(kRetrySeconds);
            StartRoutine(GetFile(false));
            co_return;
        }
        json = request.BodyText();
    } else {
        // A copy that does not parse as a catalogue (cut short, emptied, overwritten) is as unreadable as a
        // missing one: the server's copy replaces it.
        platform::FileRead read =
            platform::ReadFileCapped(CachePath(), kCacheMaxBytes, platform::Links::Refuse);
        std::string error = read.error;
        std::optional<std::vector<AppData>> parsed;
        // On success data is filled here, which is why ReadCatalogue is skipped for the local copy
        // further down.
        if (read.ok) parsed = ParseCatalogue(read.bytes, error);
        if (parsed) {
            json = std::move(read.bytes);
            data = std::move(*parsed);
        } else {
            Log::Warning("Error: " + CachePath() + ": " + error);
            Log::Warning("Will try to download again");
            // Clearing json is what leads into the retry below.
            json.reset();
        }
    }
    if (!json) {
        Log::Warning("JSON IS NULL, TRYING AGAIN in 10s...");
        co_await WaitSeconds(kRetrySeconds);
        StartRoutine(GetFile(false));
        co_return;
    }

    // A download that does not parse ends the routine before anything is written, so the copy on
    // disk and its date stay as they were.
    if (!local && !ReadCatalogue()) co_return;
    // The own entry goes before the count is limited, so it does not use up one of the kept
    // places. Icon paths come last, so that no icon is downloaded for an entry that was dropped.
    DropOwnEntry();
    KeepFirstEntries();
    SetIconPathsAndDownload();

    // From here json holds the trimmed entries with their icon paths, not the server's text;
    // LoadCrosspromos parses this version.
    json = JsonHelper::ToJson(data, true);
    std::string error;
    if (json->size() > kCacheMaxBytes) {
        // Written, it could not be read back at the next start.
        Log::Error("Crosspromo cache not written: its " + std::to_string(json->size()) +
                   " bytes are more than the " + std::to_string(kCacheMaxBytes) + " read back");
        json.reset();
        co_return;
    }
    if (!platform::WriteFileChecked(CachePath(), *json, error)) {
        Log::Error("Crosspromo cache cannot be written: " + CachePath() + ": " + error);
        co_return;
    }
    // The date is stored only after the file was written, so a failed write does not make the next
    // start take an old or absent copy for a recent one.
    GetEngine().GetServices().Get<platform::Preferences>()->SetString(
        "crossdate", platform::FormatLocalIso8601(localClock()));
    StartRoutine(LoadCrosspromos());
}

std::optional<std::vector<AppData>> Crosspromotion::ParseCatalogue(const std::string& text,
                                                                   std::string& error) {
    // The same limits apply to downloaded text, the local copy and the second parse in
    // LoadCrosspromos.
    return JsonHelper::FromJson<AppData>(text, error, {kCacheMaxBytes, 64});
}

// Needs json to hold a text. On failure data keeps its earlier entries, as it is replaced only
// after a full parse.
bool Crosspromotion::ReadCatalogue() {
    std::string error;
    auto parsed = ParseCatalogue(*json, error);
    if (!parsed) {
        Log::Error("Crosspromo catalogue cannot be read: " + error);
        return false;
    }
    data = std::move(*parsed);
    return true;
}

// Removes the entry that promotes the running app itself, recognised by the last segment of its
// link. Entries without a link are kept, and the order does not change.
void Crosspromotion::DropOwnEntry() {
    std::string appKey = AppKeyOf(GetEngine().GetServices().Get<platform::AppServices>()->Identifier());
    std::vector<AppData> kept;
    for (auto& entry : data) {
        if (entry.link) {
            std::string key = LinkKeyOf(*entry.link);
            if (key == appKey) {
                Log::Info("Aplicativo atual encontrado na crosspromo e será excluído: " + key);
                continue;
            }
        }
        kept.push_back(std::move(entry));
    }
    data = std::move(kept);
}

void Crosspromotion::KeepFirstEntries() {
    if (data.size() <= kCatalogueMaxItems) return;
    Log::Warning("Crosspromo catalogue has " + std::to_string(data.size()) + " entries; only the first " +
                 std::to_string(kCatalogueMaxItems) + " are used");
    data.resize(kCatalogueMaxItems);
}

void Crosspromotion::SetIconPathsAndDownload() {
    std::string imagesFolder = ImagesFolder();
    auto files = IconFileNamesOf(data);
    for (std::size_t i = 0; i < data.size(); ++i) {
        AppData& entry = data[i];
        if (!files[i]) {
            // The document's own path is opened later, so only one of our icon files may stay.
            if (entry.iconLocal && !entry.iconLocal->empty() && !IsOwnIconPath(*entry.iconLocal)) {
                Log::Warning("Crosspromo icon path \"" + *entry.iconLocal +
                             "\" is not a file in the images folder; left out");
                entry.iconLocal.reset();
            }
            continue;
        }
        std::string path = imagesFolder + *files[i];
        std::error_code ec;
        // An icon already on disk is not fetched again. The downloads are not awaited: iconLocal
        // is set right away, and an icon that has not arrived when LoadCrosspromos reads it counts
        // as missing until a retry.
        if (!std::filesystem::exists(path, ec)) StartRoutine(_downloadImage(*entry.icon, path));
        entry.iconLocal = path;
    }
}

// Rebuilds data and the three lists beside it from json. The delay gives the icon downloads
// started by GetFile some time to finish.
Routine Crosspromotion::LoadCrosspromos() {
    co_await WaitSeconds(kLoadDelaySeconds);
    if (!json) {
        StartRoutine(GetFile(false));
        co_return;
    }
    if (!ReadCatalogue()) co_return;
    links.clear();
    names.clear();
    sprites.clear();
    for (std::size_t i = 0; i < data.size(); ++i) {
        links.push_back(data[i].link.value_or(""));
        names.push_back(data[i].name.value_or(""));
        // The empty slot must exist before ConvertTexture, which fills a slot but does not add
        // one. If the icon fails, the slot stays empty, the indexes still match data, and the
        // panel sees what is missing.
        sprites.emplace_back();
        ConvertTexture(static_cast<int>(i), data[i].iconLocal.value_or(""));
    }
    if (CrossPromoPopulate::instance) StartRoutine(CrossPromoPopulate::instance->GetItems());
}

// Waits 10 seconds and then LoadCrosspromos waits 3 more, so icons are read again after about 13
// seconds. Clearing the lists first means a fill during that time finds no sprites. It reads files
// only; the downloads themselves start in SetIconPathsAndDownload.
Routine Crosspromotion::RetryLoadCrossPromo() {
    // Runs as a routine of the panel, so it checks that this component is still there after its wait.
    Ref<Crosspromotion> self(this);
    sprites.clear();
    links.clear();
    names.clear();
    co_await WaitSeconds(kRetrySeconds);
    if (!self) co_return;
    StartRoutine(LoadCrosspromos());
}

void Crosspromotion::downloadImage(std::string url, std::string pathToSaveImage) {
    StartRoutine(_downloadImage(std::move(url), std::move(pathToSaveImage)));
}

// The strings are taken by value because the routine goes on after its caller's variables, such as
// the loop's path in SetIconPathsAndDownload, are gone.
Routine Crosspromotion::_downloadImage(std::string url, std::string savePath) {
    platform::HttpRequest request(GetEngine(), url);
    request.SetMaxBodyBytes(kIconMaxBytes);
    co_await request.Send();
    if (request.Outcome() != platform::HttpOutcome::Success) {
        Log::Error(request.ErrorText() + "URL: " + url);
        co_return;
    }
    // An empty body, or a PNG or JPEG that we refuse (damaged, too large), is not stored, so the next start
    // downloads it again. A picture of another kind (SVG, GIF, WebP) is stored as sent and shown as a
    // placeholder: downloading it again would give the same bytes.
    const auto& body = request.BodyBytes();
    if (body.empty()) {
        Log::Warning("Icon not stored, the answer was empty. URL: " + url);
        co_return;
    }
    if (IsDecodableKind(body)) {
        platform::DecodedImage texture;
        // Decoded only as a test: the file gets the bytes as sent, and ConvertTexture decodes them
        // again later.
        if (!platform::DecodeUntrustedImage(body, kIconMaxSidePixels, texture)) {
            Log::Warning("Icon not stored, its picture was refused. URL: " + url);
            co_return;
        }
    } else {
        Log::Info("Icon is not a PNG or JPEG picture; stored, shown as a placeholder. URL: " + url);
    }
    saveImage(savePath, body);
}

void Crosspromotion::saveImage(const std::string& path, const std::vector<std::uint8_t>& imageBytes) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        // Only logged, as the write below then fails too and reports its own error.
        if (ec) Log::Error("Could not create the folder " + folder.string() + ": " + ec.message());
    }
    std::string error;
    std::string_view bytes(reinterpret_cast<const char*>(imageBytes.data()), imageBytes.size());
    if (!platform::WriteFileChecked(path, bytes, error)) {
        Log::Warning("Failed To Save Data to: " + Backslashed(path));
        Log::Warning("Error: " + error);
    }
}

std::optional<std::vector<std::uint8_t>> Crosspromotion::loadImage(const std::string& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder, so the current one is tested instead.
    if (path.empty() || !std::filesystem::is_directory(folder.empty() ? "." : folder, ec)) {
        Log::Warning("Directory does not exist: " + path);
        return std::nullopt;
    }
    if (!std::filesystem::exists(path, ec)) {
        Log::Info("File does not exist");
        return std::nullopt;
    }
    platform::FileRead read = platform::ReadFileCapped(path, kIconFileMaxBytes, platform::Links::Refuse);
    if (!read.ok) {
        Log::Warning("Failed To Load Data from: " + Backslashed(path));
        Log::Warning("Error: " + read.error);
        // A link (or anything but a plain file) in the icon folder is never read through; it counts as
        // missing, so it goes (the entry itself, never what it points at) and the next fetch downloads the
        // icon.
        auto kind = std::filesystem::symlink_status(path, ec).type();
        // A directory is left alone, and so is anything outside the images folder, since the path
        // may come from the catalogue document.
        if (!ec && kind != std::filesystem::file_type::regular &&
            kind != std::filesystem::file_type::directory && IsOwnIconPath(path)) {
            std::filesystem::remove(path, ec);
            if (!ec)
                Log::Warning("Icon file " + path +
                             " is not a plain file; removed so that it is downloaded again");
        }
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end());
}

// Fills sprites[index] from an icon file. A missing or damaged icon returns early and leaves the
// slot empty, which makes the panel ask for a retry; a kind that cannot be decoded fills it with
// the placeholder, which ends the retries for that icon.
void Crosspromotion::ConvertTexture(int index, const std::string& path) {
    platform::DecodedImage texture;
    texture.widthPixels = 2;
    texture.heightPixels = 2;
    // Four pixels of four bytes, 16 in all, each 0x80: mid grey at about half opacity.
    texture.rgba.assign(2 * 2 * 4, 0x80);
    auto bytes = loadImage(path);
    if (!bytes) {
        Log::Warning("IMG IS NULL");
        return;
    }
    platform::DecodedImage decoded;
    if (platform::DecodeUntrustedImage(*bytes, kIconMaxSidePixels, decoded)) {
        texture = std::move(decoded);
    } else {
        if (bytes->empty() || IsDecodableKind(*bytes)) {
            // An empty file, or a PNG or JPEG that cannot be decoded (cut short, damaged), counts as missing:
            // without the file, the next catalogue fetch downloads it again.
            if (IsOwnIconPath(path)) {
                std::error_code ec;
                std::filesystem::remove(path, ec);
                Log::Warning("Icon file " + path +
                             " cannot be decoded; removed so that it is downloaded again");
            }
            Log::Warning("IMG IS NULL");
            return;
        }
        // A picture of a kind we do not decode keeps the 2 x 2 grey texture as its placeholder, and the slot
        // still gets its image.
    }
    if (index < 0 || static_cast<std::size_t>(index) >= sprites.size()) return;

    auto& services = GetEngine().GetServices();
    auto* store = services.Get<platform::ImageStore>();
    if (!store) store = &services.Set(std::make_shared<platform::ImageStore>());
    // Takes the sizes before the texture is moved into the store. The key comes from the path, and
    // GetItems later hands it to the icon image.
    platform::Texture handle{"crosspromo:" + path, texture.widthPixels, texture.heightPixels};
    store->Add(handle.storeKey, std::move(texture));
    sprites[static_cast<std::size_t>(index)] = SpriteFromTexture2D(handle);
}

// The sprite covers the whole texture, so a 64 x 32 picture gives a 64 x 32 sprite with its pivot
// in the middle.
platform::Sprite Crosspromotion::SpriteFromTexture2D(const platform::Texture& texture) {
    platform::Sprite sprite;
    sprite.storeKey = texture.storeKey;
    sprite.x = 0;
    sprite.y = 0;
    sprite.width = static_cast<float>(texture.widthPixels);
    sprite.height = static_cast<float>(texture.heightPixels);
    sprite.pivot = {0.5f, 0.5f};
    sprite.pixelsPerUnit = 100;
    return sprite;
}

// The index is a place in data, as GetItems stored it in the button's handler. False means that
// the index was out of range, there is no AppServices, or the address was not opened.
bool Crosspromotion::OpenLink(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= data.size()) {
        Log::Warning("No promoted app at index " + std::to_string(index));
        return false;
    }
    auto* app = GetEngine().GetServices().Get<platform::AppServices>();
    return app && app->OpenAddress(data[static_cast<std::size_t>(index)].link.value_or(""));
}

void Crosspromotion::OpenURL(int index) {
    // Opening a promoted app withdraws the interstitial and restarts the count towards the next one.
    if (auto& manager = Zorvikon::Framework::ZorvikManager::Instance) {
        // Set before the link is tried, so it takes effect even if nothing opens.
        manager->interOK = false;
        manager->timer = 0;
    }
    OpenLink(index);
}
// Banner and interstitial clicks leave the manager's flag and timer as they are.
void Crosspromotion::OpenURLBanner(int index) { OpenLink(index); }
void Crosspromotion::OpenURLInter(int index) { OpenLink(index); }
