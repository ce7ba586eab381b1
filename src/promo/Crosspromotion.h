// The promotion catalogue and its icon cache: fetches the maker's list of other apps (or reads the cached
// copy while it is fresh), drops this app's own entry, stores each app's icon under "images/" in the data
// folder, and hands names, links and images to the promotion panel. Also opens a promoted app's link.
//
// Owns "/crosspromo.json", the icon files and the preferences keys "version" and "crossdate". Does not own
// the panel's buttons (CrossPromoPopulate) or the transport (platform/net).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/render/Sprite.h"
#include "platform/services/LocalTime.h"
#include "promo/AppData.h"

class Crosspromotion : public platform::Component {
  public:
    static platform::Ref<Crosspromotion> instance;

    std::vector<AppData> data;
    std::vector<std::optional<platform::Sprite>> sprites;
    std::vector<std::string> links;
    std::vector<std::string> names;

    // The catalogue server's base address followed by kCataloguePath.
    std::string catalogueAddress;
    // The local clock behind "crossdate"; tests set their own.
    std::function<platform::WallTime()> localClock = [] { return std::chrono::system_clock::now(); };

    static constexpr const char* kCataloguePath = "/crosspromo/com.zorvikonmedia.test.json";
    // The largest catalogue fetched.
    static constexpr std::size_t kCatalogueMaxBytes = 1 << 20;
    // The largest cached copy read back. The copy is written indented with an icon path added to each entry,
    // so it is larger than the document it came from: at most kCatalogueMaxItems entries of (a path of
    // at most 4 KiB + 200 bytes of file name + about 150 bytes of indentation and member names), about
    // 0.45 MiB on top of kCatalogueMaxBytes. A copy that would be larger still is not written.
    static constexpr std::size_t kCacheMaxBytes = 2 * kCatalogueMaxBytes;
    // Entries taken from a catalogue, in document order; the rest are left out with a line.
    static constexpr std::size_t kCatalogueMaxItems = 100;
    static constexpr std::size_t kIconMaxBytes = 512 << 10;
    static constexpr int kIconMaxSidePixels = 1024;
    // An icon's whole file name, leaving room under the file system's 255 for a temporary name beside it.
    static constexpr std::size_t kIconFileNameMaxBytes = 200;
    static constexpr double kFreshDays = 3.0;

    platform::Routine GetFile(bool local);
    platform::Routine LoadCrosspromos();
    platform::Routine RetryLoadCrossPromo();

    void downloadImage(std::string url, std::string pathToSaveImage);
    platform::Routine _downloadImage(std::string url, std::string savePath);
    void saveImage(const std::string& path, const std::vector<std::uint8_t>& imageBytes);
    std::optional<std::vector<std::uint8_t>> loadImage(const std::string& path);
    void ConvertTexture(int index, const std::string& path);
    static platform::Sprite SpriteFromTexture2D(const platform::Texture& texture);

    void OpenURL(int index);
    void OpenURLBanner(int index);
    void OpenURLInter(int index);

    // The last '.'-separated part of an application identifier.
    static std::string AppKeyOf(const std::string& identifier);
    // The last '/'-separated part of a link once its trailing '/' are gone.
    static std::string LinkKeyOf(const std::string& link);
    // ".png" for ".../icon.png"; empty when the last segment has no '.' or ends with one.
    static std::string IconExtensionOf(const std::string& iconAddress);
    // The icon's file name: the app's name (every '/' and '\' made '_') and the address's extension when
    // that is a plain file name; otherwise the same with what is unsafe replaced (control characters, a
    // name of "." or "..", one too long). `suffix` goes between name and extension.
    static std::string IconFileNameOf(const std::string& name, const std::string& iconAddress,
                                      const std::string& suffix = "");
    // The file name of every entry with an icon (nothing for the others). Entries of different apps whose
    // names give the same file get distinct files: each gets a suffix from its name and icon address,
    // except the one app, if there is just one, whose file name is its own unchanged. The choice does not
    // depend on the order of the entries, so a reordered catalogue keeps every icon under its app.
    static std::vector<std::optional<std::string>> IconFileNamesOf(const std::vector<AppData>& entries);
    std::string CachePath() const;
    // A download of the catalogue has failed at least once (it is being tried again).
    bool DownloadFailed() const { return downloadFailed_; }

  protected:
    void OnCreated() override;
    void OnFirstFrame() override;

  private:
    bool OpenLink(int index);
    static std::optional<std::vector<AppData>> ParseCatalogue(const std::string& text, std::string& error);
    // Reads `json` into `data`; false, after an error line, when it cannot be read.
    bool ReadCatalogue();
    void DropOwnEntry();
    void KeepFirstEntries();
    void SetIconPathsAndDownload();
    // An icon path from the document is kept only when it names a file directly inside "images/".
    bool IsOwnIconPath(const std::string& path) const;
    std::string ImagesFolder() const;

    std::optional<std::string> json;
    bool downloadFailed_ = false;
};
