// The real scene "zorvikon" built headless from the shipped configuration file, for the app's scene tests.
// Header-only: it needs the app's set-up, which only the app's test program links.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/AudioSetup.h"
#include "app/CoreSetup.h"
#include "app/DisplaySetup.h"
#include "app/ZorvikonScene.h"
#include "platform/core/Engine.h"
#include "support/EngineFixture.h"

namespace testing_support {

// Writes the shipped configuration with `edit` applied into `dataDir`, installs the app's services with their
// data there and loads the scene; `offscreen` adds the off-screen renderer. Fails the test when any step does
// (check HasFatalFailure()).
inline void StartShippedScene(platform::Engine& engine, const TempDir& dataDir, std::uint64_t seed,
                              const std::function<void(nlohmann::json&)>& edit, bool offscreen = false) {
    std::ifstream in(std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/config/catstage.json");
    nlohmann::json config = nlohmann::json::parse(in);
    edit(config);
    std::ofstream(dataDir.File("config.json")) << config.dump(2);
    AppOptions options;
    options.headless = true;
    options.seed = seed;
    options.dataDir = dataDir.File("run");
    options.configFile = dataDir.File("config.json");
    if (offscreen) options.screenshotFile = dataDir.File("unused.png");  // asks for the off-screen renderer
    ASSERT_TRUE(InstallCoreServices(engine, options));
    ASSERT_TRUE(InstallAudio(engine, options));
    ASSERT_TRUE(InstallDisplay(engine, options));
    RegisterZorvikonScene(engine, options);
    ASSERT_TRUE(engine.LoadScene(kMainSceneName));
}

}  // namespace testing_support
