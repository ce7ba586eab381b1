#include "app/App.h"

#include <cstdio>
#include <iostream>

#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/CoreSetup.h"
#include "app/DisplaySetup.h"
#include "app/ZorvikonScene.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

using platform::Log;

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

    platform::Engine engine;
    if (!InstallCoreServices(engine, options)) return 1;
    if (!InstallAudio(engine, options)) return 1;
    if (!InstallDisplay(engine, options)) return 1;
    RegisterZorvikonScene(engine, options);
    if (!engine.LoadScene(kMainSceneName)) return 1;

    if (options.headless) {
        engine.RunHeadless(options.seconds < 0 ? 10.0 : options.seconds, options.dtSeconds);
    } else {
        double seconds = options.seconds;
        engine.RunRealtime([&engine, seconds] { return seconds < 0 || engine.Time().time < seconds; });
    }
    return 0;
}
