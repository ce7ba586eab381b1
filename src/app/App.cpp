#include "app/App.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/CoreSetup.h"
#include "app/DisplaySetup.h"
#include "app/ScriptPlayer.h"
#include "app/StageQueries.h"
#include "app/ZorvikonScene.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

using platform::Log;

namespace {

constexpr double kDefaultHeadlessSeconds = 10;
constexpr double kAfterScriptSeconds =
    0.5;  // a headless scripted run lingers so the last action is seen and heard
constexpr size_t kMaxScriptBytes = 1 << 20;

bool ReadScript(const AppOptions& options, std::vector<ScriptAction>& actions) {
    std::string text;
    std::string source = "the demo";
    if (!options.scriptFile.empty()) {
        source = options.scriptFile;
        std::ifstream in(options.scriptFile, std::ios::binary);
        if (!in) {
            std::cerr << "catstage: cannot open the script " << options.scriptFile << "\n";
            return false;
        }
        std::ostringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
        if (text.size() > kMaxScriptBytes) {
            std::cerr << "catstage: the script " << options.scriptFile << " is larger than 1 MiB\n";
            return false;
        }
        if (options.demo) text = DemoScriptText() + text;
    } else {
        text = DemoScriptText();
    }
    ScriptParse parsed = ParseScript(text);
    if (!parsed.ok) {
        std::cerr << "catstage: " << source << ", " << parsed.error << "\n";
        return false;
    }
    actions = std::move(parsed.actions);
    return true;
}

ScriptPlayer& StartScript(platform::Engine& engine, std::vector<ScriptAction> actions) {
    auto& object = engine.CreateObject("ScriptPlayer");
    object.KeepAcrossSceneLoads();
    return object.AddComponent<ScriptPlayer>([&engine, &actions](ScriptPlayer& player) {
        player.actions = std::move(actions);
        player.locator.paletteImage = [&engine](int i, platform::Vec2& p) {
            return PaletteImageCenter(engine, i, p);
        };
        player.locator.position = [&engine](int j, platform::Vec2& p) {
            return PositionCenter(engine, j, p);
        };
        player.locator.resetControl = [&engine](platform::Vec2& p) { return ResetControlCenter(engine, p); };
        player.locator.screenshot = [&engine](const std::string& path) {
            return SaveScreenshot(engine, path);
        };
    });
}

}  // namespace

int RunApp(const std::vector<std::string>& args) {
    AppOptions options;
    ParseResult parsed = ParseCommandLine(args, options);
    if (!parsed.ok) {
        std::cerr << "catstage: " << parsed.error << "\nTry 'catstage --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << "catstage " << CATSTAGE_VERSION_TEXT << "\n";
        return 0;
    }
    Log::SetMinimumLevel(options.logLevel);

    std::vector<ScriptAction> script;
    bool scripted = options.demo || !options.scriptFile.empty();
    if (scripted && !ReadScript(options, script)) return 2;

    platform::Engine engine;
    if (!InstallCoreServices(engine, options)) return 2;
    if (!InstallAudio(engine, options)) return 1;
    if (!InstallDisplay(engine, options)) return 1;
    RegisterZorvikonScene(engine, options);
    if (!engine.LoadScene(kMainSceneName)) return 1;
    platform::Ref<ScriptPlayer> player;
    if (scripted) player = StartScript(engine, std::move(script));

    if (options.headless) {
        // Without --seconds a scripted run ends after its last action, an unscripted one after a few seconds.
        double seconds = options.seconds;
        double scriptDoneAt = -1;
        do {
            engine.Step(options.dtSeconds);
            double now = engine.Time().time;
            if (seconds >= 0) {
                if (now >= seconds) break;
            } else if (!scripted) {
                if (now >= kDefaultHeadlessSeconds) break;
            } else if (!player || player->Finished()) {
                if (scriptDoneAt < 0) scriptDoneAt = now;
                if (now >= scriptDoneAt + kAfterScriptSeconds) break;
            }
        } while (!engine.QuitRequested());
    } else {
        double seconds = options.seconds;
        engine.RunRealtime([&engine, seconds] { return seconds < 0 || engine.Time().time < seconds; });
    }

    if (!options.screenshotFile.empty()) {
        if (!SaveScreenshot(engine, options.screenshotFile)) {
            Log::Error("Could not save the screenshot " + options.screenshotFile);
            return 1;
        }
        Log::Info("Screenshot saved to " + options.screenshotFile);
    }
    return 0;
}
