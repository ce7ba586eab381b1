// Headless engine fixture: fixed frame steps, a recording log sink, a temporary data folder, and helpers to
// step frames, step seconds and step until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/Random.h"

namespace testing_support {

// A folder under the system's temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

class EngineFixture : public ::testing::Test {
  protected:
    EngineFixture();
    ~EngineFixture() override;
    // Shuts the engine down while the test's own members still exist (components may point at them).
    void TearDown() override { engine.reset(); }

    // 1/64 s is exact in binary, so "at 5 s" is exact.
    static constexpr double kStepSeconds = 1.0 / 64;

    void StepFrames(int frames, double stepSeconds = kStepSeconds);
    // Steps until game time has advanced by `seconds` (within the engine's tolerance).
    void StepSeconds(double seconds, double stepSeconds = kStepSeconds);
    // Steps until the condition holds; fails the test (naming the frame count) after `maxFrames`.
    bool StepUntil(const std::function<bool()>& condition, int maxFrames = 100000,
                   double stepSeconds = kStepSeconds);

    double Now() const { return engine->Time().time; }
    platform::SceneObject& Make(const std::string& name, platform::SceneObject* parent = nullptr) {
        return engine->CreateObject(name, parent);
    }

    // Installs the seeded random generator, app services, data folder and preferences (in the temp folder).
    void InstallServices(platform::Engine& target);
    platform::Random& GetRandom() { return *engine->GetServices().Get<platform::Random>(); }
    // A fresh engine with the same services set-up, for tests that need a second run or a restart.
    void ResetEngine();

    static constexpr std::uint64_t kSeed = 12345;
    platform::RecordingLogSink log;
    TempDir dataDir;
    std::unique_ptr<platform::Engine> engine;
};

}  // namespace testing_support
