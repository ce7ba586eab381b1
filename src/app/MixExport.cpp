/*
 * Turns the stage's audible tracks into a WAV file, either at a path the caller names or at a
 * time-stamped one for the export control. ExportStageMix collects the layers, has them rendered
 * to a whole number of passes and writes the samples, reporting problems in the log.
 * ExportFromControl wraps it with the checks, the folder and the toasts a player sees, using
 * ReadablePath to shorten the name.
 */
#include "app/MixExport.h"

#include <ctime>
#include <system_error>
#include <vector>

#include "platform/audio/LoopRender.h"
#include "platform/core/Log.h"
#include "platform/services/UserFolders.h"
#include "shell/PopMessage.h"
#include "stage/MusicManager.h"

using platform::Log;

bool ExportStageMix(platform::Engine& engine, const std::string& path, int passes) {
    auto* music = engine.FindFirst<MusicManager>();
    // The first track must have a clip even when it is silent, because its length sets the length
    // of a pass.
    if (!music || music->tracks.empty() || !music->tracks[0] || !music->tracks[0]->clip) {
        Log::Error("No song to export to " + path);
        return false;
    }
    std::vector<platform::LoopLayer> layers;
    int cats = 0;
    for (const auto& track : music->tracks) {
        // A track at zero volume counts as a cat off stage and is left out of both the mix and the
        // count.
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
    // With a mix rate of 48000, for instance, 480000 frames and 2 passes make 20 seconds; the log
    // line drops any fraction.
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

// The path as a person reads it, the home folder written "~"; a long one keeps its first two folders and the
// file name, with "…" for what lies between.
std::string ReadablePath(const std::filesystem::path& path) {
    constexpr size_t kShortPathChars = 36;
    std::string text = path.string();
    std::string home = platform::HomeFolder().string();
    // The slash is part of the match, so with the home "/home/cat" a path under "/home/cats" is
    // left alone.
    if (!home.empty() && text.rfind(home + "/", 0) == 0) text = "~" + text.substr(home.size());
    if (text.size() <= kShortPathChars) return text;
    std::string name = path.filename().string();
    // In "~/Music/Cat Stage/x.wav" this finds the slash after "Music", so a long path there
    // becomes "~/Music/…/x.wav". For an absolute path the search from 1 skips the leading slash,
    // and "/mnt/disk/" is kept.
    size_t start = text.find('/', text.find('/', 1) + 1);  // after the first two folders
    // With no folder between the kept start and the file name there is nothing to cut, so the text
    // stays whole however long it is.
    if (start == std::string::npos || start + 1 >= text.size() - name.size()) return text;
    return text.substr(0, start + 1) + "\u2026/" + name;
}

void ExportFromControl(platform::Engine& engine) {
    auto* music = engine.FindFirst<MusicManager>();
    // Asked first, so an empty stage gets a hint about what to do and no folder is created.
    if (!music || music->ActiveCats() == 0) {
        PopMessage::ShowOnInstance("Put a cat on stage to save its mix");
        return;
    }
    std::filesystem::path path = ExportControlPath(std::chrono::system_clock::now());
    if (path.is_relative()) {
        Log::Error("No home folder to save the mix in");
        PopMessage::ShowOnInstance("Could not save the mix");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) Log::Error("Could not make the folder " + path.parent_path().string() + ": " + ec.message());
    // A folder error skips the export, and both failures share one toast; the log has the details.
    if (ec || !ExportStageMix(engine, path.string(), kControlExportPasses)) {
        PopMessage::ShowOnInstance("Could not save the mix");
        return;
    }
    PopMessage::ShowOnInstance("Mix saved to " + ReadablePath(path));
}
