#include "app/SongSetup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "app/SongInfo.h"
#include "platform/audio/ClipLoader.h"
#include "platform/audio/Voice.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/services/AssetFolder.h"
#include "platform/tween/Tween.h"
#include "stage/MusicManager.h"

using platform::Log;

namespace {

// One turn of the record at 33 1/3 rpm.
constexpr double kRecordTurnSeconds = 1.8;

bool IsAudioFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 6> kExtensions = {".wav", ".flac", ".ogg",
                                                                    ".oga", ".aiff", ".aif"};
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

std::string TrackObjectName(size_t index, const std::string& file) {
    std::string number = std::to_string(index);
    if (number.size() < 2) number.insert(0, "0");
    return "Track " + number + " " + std::filesystem::path(file).stem().string();
}

}  // namespace

bool IsSongLayerFile(const std::string& path) { return IsAudioFile(path); }

std::vector<std::string> ListSongLayerFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && IsAudioFile(it->path())) files.push_back(it->path().string());
    if (ec) Log::Error("Could not read the song folder " + folder + ": " + ec.message());
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return std::filesystem::path(a).filename() < std::filesystem::path(b).filename();
    });
    if (files.empty()) Log::Error("No audio files for the song's layers in " + folder);
    return files;
}

SongLayers LoadSongLayers(const std::string& folder) {
    return LoadSongLayers(folder, ListSongLayerFiles(folder));
}

SongLayers LoadSongLayers(const std::string& folder, std::vector<std::string> files) {
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return std::filesystem::path(a).filename() < std::filesystem::path(b).filename();
    });
    if (files.size() > kMaxSongLayers) {
        Log::Warning("The song folder " + folder + " holds " + std::to_string(files.size()) +
                     " audio files; the stage takes the first " + std::to_string(kMaxSongLayers) +
                     " by name");
        files.resize(kMaxSongLayers);
    }
    SongLayers layers;
    layers.folder = folder;
    for (const std::string& file : files) layers.clips.push_back(platform::LoadClip(file));
    layers.files = std::move(files);
    return layers;
}

std::string BuiltInSongFolder(const std::string& name) { return platform::AssetFolder(name); }

MusicManager* BuildMusicLoop(platform::Engine& engine, const AppOptions& options,
                             platform::SceneObject* parent, SongInfo* info) {
    std::string folder = options.tracksDir.empty() ? platform::AssetFolder("song") : options.tracksDir;
    return BuildMusicLoop(engine, LoadSongLayers(folder), parent, info);
}

MusicManager* BuildMusicLoop(platform::Engine& engine, const SongLayers& layers,
                             platform::SceneObject* parent, SongInfo* info) {
    platform::Engine::BuildScope scope(engine);
    const std::string& folder = layers.folder;
    const std::vector<std::string>& files = layers.files;
    platform::SceneObject& root = engine.CreateObject("MusicLoop", parent);

    std::vector<platform::Ref<platform::Voice>> tracks;
    for (size_t i = 0; i < files.size(); ++i) {
        platform::ClipPtr clip = i < layers.clips.size() ? layers.clips[i] : nullptr;
        platform::SceneObject& layer = engine.CreateObject(TrackObjectName(i, files[i]), &root);
        tracks.emplace_back(&layer.AddComponent<platform::Voice>([&clip](platform::Voice& voice) {
            voice.clip = clip;
            voice.volume = 0;
            voice.bus = platform::MixBus::Song;
        }));
    }
    if (info) {
        double passSeconds = 0;
        if (!tracks.empty() && tracks[0]->clip) passSeconds = tracks[0]->clip->LengthSecondsExact();
        *info = ReadSongInfo(folder, files, passSeconds);
    }
    if (!files.empty()) Log::Info("Song layers: " + std::to_string(files.size()) + " from " + folder);

    platform::SceneObject& record = engine.CreateObject("Record", &root);
    auto& spin = record.AddComponent<platform::Tween>([](platform::Tween& tween) {
        tween.property = platform::TweenProperty::RotationZ;
        tween.from = {0, 0, 0};
        tween.to = {-360, 0, 0};
        tween.durationSeconds = kRecordTurnSeconds;
        tween.loops = -1;
        tween.ease = platform::Ease::Linear;
    });

    return &root.AddComponent<MusicManager>([&](MusicManager& music) {
        music.tracks = std::move(tracks);
        music.uiAnimation = &spin;
        music.uiAnimationObject = &record;
    });
}

platform::ClipPtr LoadEffectClip(const std::string& name) {
    static constexpr std::array<std::string_view, 4> kEffects = {"drop", "pop", "click", "whoosh"};
    if (std::find(kEffects.begin(), kEffects.end(), name) == kEffects.end()) {
        Log::Warning("Unknown effect clip: " + name);
        return nullptr;
    }
    return platform::LoadClip(platform::AssetFile("sfx", name + ".wav"));
}
