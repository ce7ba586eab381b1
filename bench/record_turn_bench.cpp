// The turning record on the real scene "zorvikon", off-screen at the default window size: what drawing it at
// a new angle costs, and what its turned pictures hold, at every quality level and at the anti-aliasing
// counts the quality governor sets. No cat is placed, so the arm stays up.
//
// The record is turned as the song turns it, one frame of 1/60 s at a time, through two whole turns, while
// the rest of the scene stands still: every angle step of the turned pictures' cache is met, and every turned
// picture made is the record's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OffscreenScene.h"
#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/DisplaySetup.h"
#include "app/ZorvikonScene.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/render/Renderer.h"
#include "stage/MusicManager.h"
#include "stage/UIControl.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60;
// One turn at 33 1/3 rpm, as the song turns the record.
constexpr double kTurnSeconds = 1.8;

struct Stage {
    Engine engine;
    Renderer* renderer = nullptr;
    SceneObject* record = nullptr;
    Stage() {
        renderer = &StartOffscreenScene(engine);
        auto* control = engine.FindFirst<UIControl>();
        MusicManager* music = control ? control->musicManager.Get() : nullptr;
        record = music ? music->uiAnimationObject.Get() : nullptr;
        if (!record) std::exit(1);
        // Past the start-up timetable and the fade-in.
        for (int i = 0; i < 600; ++i) engine.Step(kFrameSeconds);
    }
};

// One stage turning its record: the extra time of each frame drawn at an angle met for the first time over a
// frame at an angle already met, which is the making of the record's turned picture, and the turned pictures
// the record left in the cache.
struct Turn {
    std::vector<double> newAngleExtraMicroseconds;  // in the order of the angles met
    std::uint64_t made = 0;
    std::size_t bytes = 0;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Turn TurnTwice(int level, int antiAliasing) {
    Stage stage;
    auto* settings = stage.engine.GetServices().Get<GraphicsSettings>();
    if (settings) {
        settings->SetQualityLevel(level);
        if (antiAliasing >= 0) settings->SetAntiAliasing(antiAliasing);
    }
    for (int i = 0; i < 30; ++i) {  // new sizes and textures settle, the record at rest
        stage.engine.Step(kFrameSeconds);
        stage.renderer->DrawFrame(stage.engine);
    }
    // From here the scene stands still but for the record, so every turned picture made is the record's.
    stage.renderer->DrawFrame(stage.engine);
    const Renderer::TurnedCacheStats atRest = stage.renderer->TurnedCache();
    auto drawAt = [&](float degrees) {
        stage.record->GetTransform().localRotation = Quat::AxisAngle({0, 0, 1}, degrees);
        auto start = Clock::now();
        stage.renderer->DrawFrame(stage.engine);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    std::vector<double> newAngle, seenAngle;
    const int frames = static_cast<int>(2 * kTurnSeconds / kFrameSeconds);
    for (int frame = 1; frame <= frames; ++frame) {
        float degrees = static_cast<float>(-360.0 * frame * kFrameSeconds / kTurnSeconds);
        std::uint64_t madeBefore = stage.renderer->TurnedCache().made;
        double spent = drawAt(degrees);
        if (stage.renderer->TurnedCache().made > madeBefore) {
            newAngle.push_back(spent);
            seenAngle.push_back(drawAt(degrees));  // the same angle again, now met
        }
    }
    const Renderer::TurnedCacheStats turned = stage.renderer->TurnedCache();
    Turn turn;
    const double seen = Median(seenAngle);
    for (double spent : newAngle) turn.newAngleExtraMicroseconds.push_back(spent - seen);
    turn.made = turned.made - atRest.made;
    turn.bytes = turned.bytes - atRest.bytes;
    return turn;
}

// Three stages turned alike; each angle's cost is the least of the three, so a stall of the machine in one
// run does not count as the record's.
void Measure(const std::string& what, int level, int antiAliasing) {
    std::vector<Turn> turns;
    for (int run = 0; run < 3; ++run) turns.push_back(TurnTwice(level, antiAliasing));
    std::vector<double> perAngle;
    for (size_t i = 0; i < turns[0].newAngleExtraMicroseconds.size(); ++i) {
        double least = turns[0].newAngleExtraMicroseconds[i];
        for (const Turn& turn : turns)
            if (i < turn.newAngleExtraMicroseconds.size())
                least = std::min(least, turn.newAngleExtraMicroseconds[i]);
        perAngle.push_back(least);
    }
    double worst = perAngle.empty() ? 0 : *std::max_element(perAngle.begin(), perAngle.end());
    std::printf(
        "%-26s the record at a new angle: median %6.3f ms, worst %6.3f ms (goal: at most 0.3); "
        "%3llu turned pictures, %5.2f MiB\n",
        what.c_str(), Median(perAngle) / 1000, worst / 1000, static_cast<unsigned long long>(turns[0].made),
        static_cast<double>(turns[0].bytes) / (1 << 20));
}

}  // namespace

int main() {
    Log::SetMinimumLevel(LogLevel::Warning);
    std::printf("the record turned through two turns at 1/60 s frames, off-screen 540 x 960\n");
    for (int level = 0; level < GraphicsSettings::kLevelCount; ++level)
        Measure("quality " + std::to_string(level) + " (" + GraphicsSettings::Levels()[level].name + ")",
                level, -1);
    // The quality governor's own anti-aliasing at its levels 3 and 4.
    Measure("quality 3 with 2 samples", 3, 2);
    Measure("quality 4 with 6 samples", 4, 6);
    return 0;
}
