/*
 * Turns a folder or a list of audio files into a song's scene objects, loading first and building
 * after. Loading sorts by file name, cuts the list to the layer limit and loads one file after
 * another against a shared sample budget, so files and clips come out as lists with matching
 * indexes. Building makes one voice per file, restarts every voice on the first clip's length, and
 * hands the voices and the record animation to the manager at the end. The order of names
 * therefore decides both the track numbers and the loop length. Effect clips take a separate path
 * through a fixed set of names.
 */
#include "app/SongSetup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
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

// Sizes are counted in mixer frames, one float sample per channel, so a limit in bytes becomes a
// number of frames by one division. The 64-bit type keeps the products for long songs from
// overflowing.
constexpr std::int64_t kBytesPerFrame = platform::kMixChannels * static_cast<std::int64_t>(sizeof(float));
// A shorter layer is no loop but a buzz at the rate of its passes.
constexpr std::int64_t kMinLayerFrames = platform::kMixRate / 4;

// The product is taken before the shift, and the shift drops the remainder, so anything under 1
// MiB reads as 0.
std::int64_t SampleMiB(std::int64_t frames) { return frames * kBytesPerFrame >> 20; }

// Rounds to milliseconds, then strips the zeros: "1.500" becomes "1.5", and "2.000" becomes "2."
// and then "2". The point stops the stripping, so "10.000" gives "10" and not "1".
std::string Seconds(std::int64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(frames) / platform::kMixRate);
    std::string value = text;
    while (value.back() == '0') value.pop_back();
    if (value.back() == '.') value.pop_back();
    return value;
}

// Judges by the extension alone, in either case, so "Bass.WAV" passes. Whether the path is a
// regular file is for the caller to check.
bool IsAudioFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // tolower needs an unsigned value; a plain char from a non-ASCII name could be negative.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 6> kExtensions = {".wav", ".flac", ".ogg",
                                                                    ".oga", ".aiff", ".aif"};
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Index 3 with "songs/bass.wav" gives "Track 03 bass": the folder and the last extension go, and
// one-digit numbers get a leading zero.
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
    // The error_code overloads report a missing or unreadable folder without throwing. A folder
    // that cannot be opened logs this error and the one for an empty list below.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && IsAudioFile(it->path())) files.push_back(it->path().string());
    if (ec) Log::Error("Could not read the song folder " + folder + ": " + ec.message());
    // Directory order is unspecified, so the list is sorted. Names compare as text: "10.wav" comes
    // before "2.wav" unless the numbers have leading zeros.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return std::filesystem::path(a).filename() < std::filesystem::path(b).filename();
    });
    if (files.empty()) Log::Error("No audio files for the song's layers in " + folder);
    return files;
}

SongLayers LoadSongLayers(const std::string& folder, std::int64_t maxSampleBytes) {
    return LoadSongLayers(folder, ListSongLayerFiles(folder), maxSampleBytes);
}

SongLayers LoadSongLayers(const std::string& folder, std::vector<std::string> files,
                          std::int64_t maxSampleBytes) {
    // Sorted here too because callers may pass their own list in whatever order. It must come
    // before the cut below, which keeps the front of the list.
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
    const std::int64_t maxFrames = maxSampleBytes / kBytesPerFrame;
    // What is left of the limit, in whole frames; only layers that are kept lower it.
    std::int64_t budget = maxFrames;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        platform::ClipLoadStatus status = platform::ClipLoadStatus::Failed;
        platform::ClipPtr clip = platform::LoadClip(file, budget, &status);
        // The first layer over the budget ends the loading, even if a later, smaller one would
        // fit. With ten files and i at 6, files.size() - i is 4: this one and the three after it.
        if (status == platform::ClipLoadStatus::OverBudget) {
            Log::Warning("The song's layers may hold " + std::to_string(maxSampleBytes >> 20) +
                         " MiB of samples in all: the first " + std::to_string(layers.files.size()) + " (" +
                         std::to_string(SampleMiB(maxFrames - budget)) + " MiB) are taken, the other " +
                         std::to_string(files.size() - i) + " from " +
                         std::filesystem::path(file).filename().string() + " on are left out");
            break;
        }
        if (!clip) continue;  // the loader said why, naming the file; the layer is left out
        // A layer of exactly a quarter second stays in. The skip comes before the subtraction, so
        // a rejected clip spends none of the budget.
        if (clip->FrameCount() < kMinLayerFrames) {
            Log::Warning("Song layer " + file + " is " + Seconds(clip->FrameCount()) +
                         " s long; layers shorter than 0.25 s are left out");
            continue;
        }
        budget -= clip->FrameCount();
        // Both lists must grow together: the builder pairs files[i] with clips[i], and a push to
        // just one would give later tracks the wrong sound.
        layers.files.push_back(file);
        layers.clips.push_back(std::move(clip));
    }
    return layers;
}

std::string BuiltInSongFolder(const std::string& name) { return platform::AssetFolder(name); }

MusicManager* BuildMusicLoop(platform::Engine& engine, const AppOptions& options,
                             platform::SceneObject* parent, SongInfo* info, std::int64_t maxSampleBytes) {
    std::string folder = options.tracksDir.empty() ? platform::AssetFolder("song") : options.tracksDir;
    return BuildMusicLoop(engine, LoadSongLayers(folder, maxSampleBytes), parent, info);
}

// With no layers this still creates the root, the record and a manager with an empty track list,
// so the caller gets a manager either way.
MusicManager* BuildMusicLoop(platform::Engine& engine, const SongLayers& layers,
                             platform::SceneObject* parent, SongInfo* info) {
    platform::Engine::BuildScope scope(engine);
    const std::string& folder = layers.folder;
    const std::vector<std::string>& files = layers.files;
    platform::SceneObject& root = engine.CreateObject("MusicLoop", parent);

    // Every layer restarts with the first one's pass.
    const platform::ClipPtr first = layers.clips.empty() ? nullptr : layers.clips.front();
    const std::int64_t passFrames = first ? first->FrameCount() : 0;
    std::vector<platform::Ref<platform::Voice>> tracks;
    for (size_t i = 0; i < files.size(); ++i) {
        // A file without a clip still gets its track, so tracks[i] goes on matching files[i].
        platform::ClipPtr clip = i < layers.clips.size() ? layers.clips[i] : nullptr;
        std::int64_t frames = clip ? clip->FrameCount() : 0;
        // A difference of even one frame is reported. With a first layer of 8 s, one of 10 s is
        // cut off at 8 s and one of 6 s is silent for the last 2 s.
        if (clip && frames != passFrames)
            Log::Warning("Song layer " + files[i] + " is " + Seconds(frames) +
                         " s long and the first layer " + Seconds(passFrames) + " s: " +
                         (frames > passFrames ? "it is cut off at " + Seconds(passFrames) + " s on every pass"
                                              : "it is silent for the last " + Seconds(passFrames - frames) +
                                                    " s of every pass"));
        platform::SceneObject& layer = engine.CreateObject(TrackObjectName(i, files[i]), &root);
        tracks.emplace_back(&layer.AddComponent<platform::Voice>([&](platform::Voice& voice) {
            voice.clip = clip;
            voice.volume = 0;
            voice.bus = platform::MixBus::Song;
            // The mixer keeps the layers on their grid by itself when a stall hands over a pass late.
            voice.restartEveryFrames = passFrames;
        }));
    }
    // Runs before the tracks are moved into the manager below, since it reads the first voice's
    // clip. The length stays 0 when there is no such clip.
    if (info) {
        double passSeconds = 0;
        if (!tracks.empty() && tracks[0]->clip) passSeconds = tracks[0]->clip->LengthSecondsExact();
        *info = ReadSongInfo(folder, files, passSeconds);
    }
    if (!files.empty()) Log::Info("Song layers: " + std::to_string(files.size()) + " from " + folder);

    platform::SceneObject& record = engine.CreateObject("Record", &root);
    // A full turn ends on the picture it starts from, so a repeat shows no jump, and linear easing
    // keeps the speed even across it.
    auto& spin = record.AddComponent<platform::Tween>([](platform::Tween& tween) {
        tween.property = platform::TweenProperty::RotationZ;
        tween.from = {0, 0, 0};
        tween.to = {-360, 0, 0};
        tween.durationSeconds = kRecordTurnSeconds;
        tween.loops = -1;
        tween.ease = platform::Ease::Linear;
    });

    // Added last because it takes the finished voices and the addresses of the spin and the
    // record, which have to exist by then.
    return &root.AddComponent<MusicManager>([&](MusicManager& music) {
        music.tracks = std::move(tracks);
        music.uiAnimation = &spin;
        music.uiAnimationObject = &record;
    });
}

platform::ClipPtr LoadEffectClip(const std::string& name) {
    static constexpr std::array<std::string_view, 4> kEffects = {"drop", "pop", "click", "whoosh"};
    // The name is compared exactly, case included, before it becomes part of a path, so no other
    // string reaches the loader.
    if (std::find(kEffects.begin(), kEffects.end(), name) == kEffects.end()) {
        Log::Warning("Unknown effect clip: " + name);
        return nullptr;
    }
    return platform::LoadClip(platform::AssetFile("sfx", name + ".wav"));
}
