#include "app/CoreSetup.h"

#include <memory>
#include <random>

#include "app/ConfigFile.h"
#include "platform/core/Log.h"
#include "platform/services/AppServices.h"
#include "platform/services/DataFolder.h"
#include "platform/services/FileAccess.h"
#include "platform/services/Preferences.h"
#include "platform/services/Random.h"

using namespace platform;

bool InstallCoreServices(Engine& engine, const AppOptions& options) {
    auto& services = engine.GetServices();
    std::uint64_t seed = options.seed ? *options.seed : std::random_device{}();
    services.Set(std::make_shared<Random>(seed));

    auto config = LoadRunConfig(options.configFile, options.network);
    if (!config) return false;
    auto& app = services.Set(std::make_shared<AppServices>(config->app));
    app.SetReachabilityOverride(config->network);
    services.Set(std::make_shared<AppConfig>(std::move(*config)));
    // Quitting through the app services ends the frame loop too.
    engine.AddFrameHook(FramePhase::EndFrame, [&app](Engine& e) {
        if (app.QuitRequested()) e.RequestQuit();
    });

    std::optional<std::filesystem::path> dataOverride;
    if (!options.dataDir.empty()) dataOverride = std::filesystem::path(options.dataDir);
    auto& data = services.Set(std::make_shared<DataFolder>(app.Identifier(), dataOverride));
    // A folder named on the command line that cannot be made is refused: the run would keep nothing.
    data.Path();  // creates it
    if (dataOverride && !data.Exists()) return false;
    // One instance per data folder: a second one would write over the first one's files.
    std::string lockError;
    if (data.Exists() && !data.Lock(lockError)) {
        Log::Error("Data folder " + data.PathText() + ": " + lockError +
                   "; this run quits and leaves it alone");
        return false;
    }
    // With an explicit data folder the run keeps everything there, preferences included.
    auto prefsPath =
        dataOverride ? *dataOverride / "preferences.json" : Preferences::DefaultPath(app.Identifier());
    // Files half written by a run that died are of no use to anyone; the lock says no other run is writing.
    if (data.Exists())
        for (const std::filesystem::path& folder :
             {data.Path(), data.Path() / "images", prefsPath.parent_path()})
            if (int removed = RemoveLeftoverTemporaryFiles(folder.string()))
                Log::Info("Removed " + std::to_string(removed) + " unfinished temporary file" +
                          (removed == 1 ? "" : "s") + " left in " + folder.string() + " by an earlier run");
    services.Set(std::make_shared<Preferences>(prefsPath));
    return true;
}
