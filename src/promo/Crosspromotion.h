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
    static constexpr std::size_t kCatalogueMaxBytes = 1 << 20;
    static constexpr std::size_t kIconMaxBytes = 512 << 10;
    static constexpr int kIconMaxSidePixels = 1024;
    static constexpr std::size_t kIconNameMaxBytes = 96;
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
    // The icon's file name: always one plain name directly inside "images/".
    static std::string IconFileNameOf(const std::string& name, const std::string& iconAddress);
    std::string CachePath() const;
    // A download of the catalogue has failed at least once (it is being tried again).
    bool DownloadFailed() const { return downloadFailed_; }

  protected:
    void OnCreated() override;
    void OnFirstFrame() override;

  private:
    bool OpenLink(int index);
    // Reads `json` into `data`; false, after an error line, when it cannot be read.
    bool ReadCatalogue();
    void DropOwnEntry();
    void SetIconPathsAndDownload();

    std::optional<std::string> json;
    bool downloadFailed_ = false;
};
