/*
 * Collects the run's actions from the demo and the script file, and later builds the player that
 * carries them out. ReadScript joins both sources into one list whose times never decrease, and
 * StartScript moves that list into a ScriptPlayer and binds its locator to the stage functions.
 * Errors go to standard error and come back as false.
 */
#include "app/ScriptSetup.h"

#include <iostream>
#include <string>

#include "app/SongChoice.h"
#include "app/StageQueries.h"
#include "app/StageShare.h"
#include "platform/services/FileAccess.h"

namespace {

constexpr size_t kMaxScriptBytes = 1 << 20;

bool ReadScriptFile(const std::string& path, double notBeforeSeconds, std::vector<ScriptAction>& actions) {
    platform::FileRead file = platform::ReadFileCapped(path, kMaxScriptBytes);
    if (!file.ok) {
        std::cerr << "catstage: cannot read the script " << path << ": " << file.error << "\n";
        return false;
    }
    ScriptParse parsed = ParseScript(file.bytes, notBeforeSeconds);
    if (!parsed.ok) {
        std::cerr << "catstage: " << path << ", " << parsed.error << "\n";
        return false;
    }
    // Reached only after a clean parse, so a failed file leaves the caller's list as it was.
    actions.insert(actions.end(), parsed.actions.begin(), parsed.actions.end());
    return true;
}

}  // namespace

bool ReadScript(const AppOptions& options, std::vector<ScriptAction>& actions) {
    if (options.demo) {
        ScriptParse demo = ParseScript(DemoScriptText());
        if (!demo.ok) {
            std::cerr << "catstage: the demo, " << demo.error << "\n";
            return false;
        }
        actions = std::move(demo.actions);
    }
    if (options.scriptFile.empty()) return true;
    // The demo's last action is at 11.0, so after it a file that starts at 10.5 is refused and one
    // that starts at 11.0 is accepted.
    double notBefore = actions.empty() ? 0 : actions.back().atSeconds;
    return ReadScriptFile(options.scriptFile, notBefore, actions);
}

ScriptPlayer& StartScript(platform::Engine& engine, std::vector<ScriptAction> actions) {
    auto& object = engine.CreateObject("ScriptPlayer");
    object.KeepAcrossSceneLoads();
    // This callback refers to the parameter `actions`, so it has to run before StartScript
    // returns. The locator's functions live as long as the player and hold only the engine, which
    // must outlive it.
    return object.AddComponent<ScriptPlayer>([&engine, &actions](ScriptPlayer& player) {
        player.actions = std::move(actions);
        player.locator.paletteImage = [&engine](int i, platform::Vec2& p) {
            return ScrollPaletteToImage(engine, i, p);
        };
        player.locator.position = [&engine](int j, platform::Vec2& p) {
            return PositionCenter(engine, j, p);
        };
        player.locator.resetControl = [&engine](platform::Vec2& p) { return ResetControlCenter(engine, p); };
        player.locator.screenshot = [&engine](const std::string& path) {
            return SaveScreenshot(engine, path);
        };
        player.locator.mix = [&engine](const std::string& code) { MixStageCode(engine, code); };
        player.locator.drop = [&engine](const std::vector<std::string>& paths) {
            DropOwnLoops(engine, paths);
        };
    });
}
