/*
 * Gives each test an engine with its services, kept in a temporary folder of its own, and drives
 * game time by explicit steps. Nothing advances between calls, so a test decides exactly how many
 * frames run.
 */
#include "support/EngineFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/services/AppServices.h"
#include "platform/services/DataFolder.h"
#include "platform/services/Preferences.h"

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "catstage-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("could not create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

EngineFixture::EngineFixture() : engine(std::make_unique<platform::Engine>()) { InstallServices(*engine); }

void EngineFixture::InstallServices(platform::Engine& target) {
    auto& services = target.GetServices();
    services.Set(std::make_shared<platform::Random>(kSeed));
    auto& app = services.Set(std::make_shared<platform::AppServices>());
    app.SetReachabilityOverride(platform::Reachability::ViaLocalNetwork);
    // AppServices comes first because its identifier is needed here.
    services.Set(std::make_shared<platform::DataFolder>(app.Identifier(), dataDir.Path() / "data"));
    services.Set(std::make_shared<platform::Preferences>(dataDir.Path() / "preferences.json"));
}

void EngineFixture::ResetEngine() {
    // The old engine is gone before its successor is built. dataDir stays, so files written
    // earlier are still there after the restart.
    engine.reset();
    engine = std::make_unique<platform::Engine>();
    InstallServices(*engine);
}

EngineFixture::~EngineFixture() { engine.reset(); }

void EngineFixture::StepFrames(int frames, double stepSeconds) {
    for (int i = 0; i < frames; ++i) engine->Step(stepSeconds);
}

void EngineFixture::StepSeconds(double seconds, double stepSeconds) {
    // Taken before the time-0 frame: from a new engine, 5 s at 1/64 takes 1 + 320 steps.
    double target = engine->Time().time + seconds;
    // The first frame stands at time 0 and does not advance the clock.
    if (engine->Time().frameCount == 0) engine->Step(stepSeconds);
    while (!engine->Reached(target)) engine->Step(stepSeconds);
}

bool EngineFixture::StepUntil(const std::function<bool()>& condition, int maxFrames, double stepSeconds) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        // Checked before stepping, so a condition that already holds costs no frame.
        if (condition()) return true;
        engine->Step(stepSeconds);
    }
    if (condition()) return true;
    ADD_FAILURE() << "condition still false after " << maxFrames << " frames (frame count "
                  << engine->Time().frameCount << ", time " << engine->Time().time << " s)";
    return false;
}

}  // namespace testing_support
