#include "app/CoreSetup.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/core/Log.h"
#include "platform/services/AppServices.h"
#include "platform/services/DataFolder.h"
#include "platform/services/FileAccess.h"
#include "platform/services/Preferences.h"
#include "platform/services/Random.h"

using namespace platform;

namespace {

constexpr size_t kMaxConfigBytes = 1 << 20;

// Reads the app settings the configuration file may carry; unknown keys are left for the components that use
// them.
bool ReadAppSettings(const std::string& path, AppServices::Settings& settings) {
    FileRead file = ReadFileCapped(path, kMaxConfigBytes);
    if (!file.ok) {
        Log::Error("Could not read the configuration file " + path + ": " + file.error);
        return false;
    }
    nlohmann::json json = nlohmann::json::parse(file.bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        Log::Error("The configuration file " + path + " is not a JSON object");
        return false;
    }
    if (auto it = json.find("identifier"); it != json.end() && it->is_string()) {
        // The identifier names the data and preferences folders, so it may not climb out of them.
        if (!AppServices::IsValidIdentifier(it->get<std::string>())) {
            Log::Error("The configuration file " + path +
                       ": \"identifier\" must be a reverse-domain name such as com.example.app (letters, "
                       "digits, '.', '-' and '_')");
            return false;
        }
        settings.identifier = *it;
    }
    if (auto it = json.find("productName"); it != json.end() && it->is_string()) settings.productName = *it;
    if (auto it = json.find("launcher"); it != json.end() && it->is_string()) settings.launcherProgram = *it;
    return true;
}

}  // namespace

bool InstallCoreServices(Engine& engine, const AppOptions& options) {
    auto& services = engine.GetServices();
    std::uint64_t seed = options.seed ? *options.seed : std::random_device{}();
    services.Set(std::make_shared<Random>(seed));

    AppServices::Settings settings;
    if (!options.configFile.empty() && !ReadAppSettings(options.configFile, settings)) return false;
    auto& app = services.Set(std::make_shared<AppServices>(settings));
    // Quitting through the app services ends the frame loop too.
    engine.AddFrameHook(FramePhase::EndFrame, [&app](Engine& e) {
        if (app.QuitRequested()) e.RequestQuit();
    });

    std::optional<std::filesystem::path> dataOverride;
    if (!options.dataDir.empty()) dataOverride = std::filesystem::path(options.dataDir);
    auto& data = services.Set(std::make_shared<DataFolder>(app.Identifier(), dataOverride));
    data.Path();  // creates it
    // With an explicit data folder the run keeps everything there, preferences included.
    auto prefsPath =
        dataOverride ? *dataOverride / "preferences.json" : Preferences::DefaultPath(app.Identifier());
    services.Set(std::make_shared<Preferences>(prefsPath));
    return true;
}
