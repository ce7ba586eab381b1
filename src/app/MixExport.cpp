#include "app/MixExport.h"

#include <ctime>
#include <vector>

#include "platform/audio/LoopRender.h"
#include "platform/core/Log.h"
#include "platform/services/UserFolders.h"
#include "stage/MusicManager.h"

using platform::Log;

bool ExportStageMix(platform::Engine& engine, const std::string& path, int passes) {
    auto* music = engine.FindFirst<MusicManager>();
    if (!music || music->tracks.empty() || !music->tracks[0] || !music->tracks[0]->clip) {
        Log::Error("No song to export to " + path);
        return false;
    }
    std::vector<platform::LoopLayer> layers;
    int cats = 0;
    for (const auto& track : music->tracks) {
        if (!track || !track->clip || track->volume <= 0) continue;
        layers.push_back({track->clip, track->volume});
        ++cats;
    }
    if (layers.empty()) {
        Log::Error("No cat is on stage, so there is no mix to export to " + path);
        return false;
    }
    std::int64_t passFrames = music->tracks[0]->clip->FrameCount();
    std::vector<float> samples;
    if (!platform::RenderLoop(layers, passFrames, passes, samples)) {
        Log::Error("Could not render the mix for " + path);
        return false;
    }
    if (!platform::WriteMixWav(path, samples)) return false;
    double seconds = static_cast<double>(passFrames) * passes / platform::kMixRate;
    Log::Info("Mix exported to " + path + ": " + std::to_string(cats) + (cats == 1 ? " cat, " : " cats, ") +
              std::to_string(passes) + (passes == 1 ? " pass, " : " passes, ") +
              std::to_string(static_cast<int>(seconds)) + " s");
    return true;
}

std::filesystem::path ExportControlPath(platform::WallTime now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "mix-%Y%m%d-%H%M%S.wav", &local);
    return platform::MusicFolder() / "Cat Stage" / name;
}
