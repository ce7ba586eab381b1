// Builds the stage's music loop object: one voice per song layer (the built-in song, or the files of
// --tracks DIR sorted by name), plus the decorative record animation it drives. Also loads the built-in
// effects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"

class MusicManager;
struct SongInfo;

// Layers the stage can use: one per palette cat. A folder with more has the rest left out, with one warning.
inline constexpr size_t kMaxSongLayers = 40;
// The song's samples in all, across layers: forty 10-minute layers would take 9 GB.
inline constexpr std::int64_t kMaxSongSampleBytes = std::int64_t{1} << 30;

// Layers that cannot be read, or are shorter than 0.25 s, are left out with one line each; so is every layer
// past 1 GiB of samples in all, with one line for them together. A layer of another length than the first is
// played as the loop plays it (cut at the pass's end, or silent to it), with one line saying so.
// The object "MusicLoop" under `parent` with its MusicManager, a child "Track NN <name>" with a Voice per
// layer, and a child "Record" turning with a Tween (the loop's uiAnimation and uiAnimationObject). When
// `info` is given it receives the song's tempo and the layers' instruments.
MusicManager* BuildMusicLoop(platform::Engine& engine, const AppOptions& options,
                             platform::SceneObject* parent, SongInfo* info = nullptr,
                             std::int64_t maxSampleBytes = kMaxSongSampleBytes);

// A song's layer files and their clips, loaded before anything on the stage changes.
struct SongLayers {
    std::string folder;  // where "song.json" is looked for
    std::vector<std::string> files;
    std::vector<platform::ClipPtr> clips;  // one per file
};
// The layer files of `folder` as --tracks takes them (sorted by name, at most kMaxSongLayers), loaded. Layers
// that cannot be read or are shorter than 0.25 s are left out with one line each, and so is every layer past
// `maxSampleBytes` of samples in all (one line for them together): every clip kept is a real one.
SongLayers LoadSongLayers(const std::string& folder, std::int64_t maxSampleBytes = kMaxSongSampleBytes);
// The given files (sorted by name, at most kMaxSongLayers), loaded as above; "song.json" is looked for in
// `folder`.
SongLayers LoadSongLayers(const std::string& folder, std::vector<std::string> files,
                          std::int64_t maxSampleBytes = kMaxSongSampleBytes);
// The music loop of already loaded layers.
MusicManager* BuildMusicLoop(platform::Engine& engine, const SongLayers& layers,
                             platform::SceneObject* parent, SongInfo* info = nullptr);
// The folder of the built-in song `name` ("song" for the first, "song2" for the second...).
std::string BuiltInSongFolder(const std::string& name);

// An audio file the song's layers can be made of (by its extension: wav, flac, ogg, aiff).
bool IsSongLayerFile(const std::string& path);
// The audio files of a folder (wav, flac, ogg, aiff), sorted by file name; logs when there are none.
std::vector<std::string> ListSongLayerFiles(const std::string& folder);

// The built-in effect "drop", "pop", "click" or "whoosh"; nullptr, after a log line, for any other name or a
// file that cannot be read.
platform::ClipPtr LoadEffectClip(const std::string& name);
