/*
 * Loads a song's layers, swaps the stage over to them and remembers which song is playing.
 * MountFirst, SelectBuiltIn and PlayOwnLoops each load layers in their own way and then meet in
 * Switch, which alone replaces the music loop. The frame number recorded there lets WithSong hold
 * callbacks back until the new loop has had a frame, and OnFrame runs them. Dropped files and the
 * script's drop verb both go through DropOwnLoops.
 */
#include "app/SongChoice.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/FileDrops.h"
#include "shell/PopMessage.h"
#include "stage/MusicManager.h"
#include "stage/SongBeat.h"
#include "stage/UIControl.h"

using platform::Log;

std::vector<BuiltInSong> BuiltInSongs() {
    return {{"party", "Party Pop", "1", BuiltInSongFolder("song")},
            {"lofi", "Lo-fi Evening", "2", BuiltInSongFolder("song2")}};
}

namespace {

// The error_code overload makes a missing or unreadable path count as no folder instead of
// throwing.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

// A given folder wins over the name. Index -1 marks own loops, which is what IsBuiltIn tests.
bool SongChoice::MountFirst(const std::string& name, const std::string& ownFolder) {
    std::string why;
    if (!ownFolder.empty()) {
        ownTitle_ = std::filesystem::path(ownFolder).filename().string();
        return Switch(LoadSongLayers(ownFolder), -1, why, true);
    }
    for (size_t i = 0; i < builtIns.size(); ++i)
        if (builtIns[i].name == name)
            return Switch(LoadSongLayers(builtIns[i].folder), static_cast<int>(i), why, true);
    Log::Error("No built-in song named " + name);
    return false;
}

bool SongChoice::SelectBuiltIn(size_t index) {
    if (index >= builtIns.size() || static_cast<int>(index) == builtInIndex_) return false;
    std::string why;
    if (!Switch(LoadSongLayers(builtIns[index].folder), static_cast<int>(index), why)) return false;
    Log::Info("Song: " + builtIns[index].title);
    return true;
}

// Unsuitable files are skipped with a warning, so a mixed drop still plays with what remains. The
// folder handed to the loader is that of the first usable path.
bool SongChoice::PlayOwnLoops(const std::vector<std::string>& paths, std::string& why) {
    std::vector<std::string> files;
    std::string folder;
    for (const std::string& path : paths) {
        if (IsFolder(path)) {
            for (std::string& file : ListSongLayerFiles(path)) files.push_back(std::move(file));
            if (folder.empty()) folder = path;
        } else if (IsSongLayerFile(path)) {
            files.push_back(path);
            if (folder.empty()) folder = std::filesystem::path(path).parent_path().string();
        } else {
            Log::Warning("Not an audio file for a layer: " + path);
        }
    }
    if (files.empty()) {
        why = "No audio files there to play (WAV, FLAC, Ogg or AIFF)";
        return false;
    }
    // Count and first name are taken now because the list is moved into the loader on the next
    // step, and the error text below still needs them.
    const size_t given = files.size();
    const std::string firstName = std::filesystem::path(files.front()).filename().string();
    SongLayers layers = LoadSongLayers(folder, std::move(files));
    if (layers.files.empty()) {
        // Every file was left out at load, each with its own line saying why.
        why = given == 1 ? "The loop " + firstName + " cannot be used"
                         : "None of the " + std::to_string(given) + " loops there can be used";
        Log::Error("The song is not switched: " + why);
        return false;
    }
    // A single dropped folder "beats" gives the title "beats"; two or more paths share the general
    // title.
    std::string title = paths.size() == 1 ? std::filesystem::path(paths[0]).filename().string() : "Own loops";
    if (!Switch(std::move(layers), -1, why)) return false;
    ownTitle_ = title;
    return true;
}

bool SongChoice::Switch(SongLayers layers, int builtInIndex, std::string& why, bool firstSong) {
    // The first song is built whatever it holds: a loop without layers says so itself on its first frame.
    // Any later one must have a first layer, which times every pass (the loader keeps only layers it read).
    if (!firstSong && layers.files.empty()) {
        why = "No audio files there to play";
        return false;
    }
    if (!mount) return false;
    // The stage is reset while the old music manager still exists; the control is only asked to
    // reset when it has one.
    if (auto* control = GetEngine().FindFirst<UIControl>())
        if (control->musicManager) control->ResetPositions();
    if (MusicManager* old = music_.Get()) GetEngine().Destroy(old->Object());
    MusicManager* music = mount(layers);
    if (!music) {
        why = "The song could not be built";
        return false;
    }
    music_ = platform::Ref<MusicManager>(music);
    // The song's state is written only after the mount has succeeded, and before onSwitched, whose
    // listener may ask for it.
    builtInIndex_ = builtInIndex;
    layerCount_ = static_cast<int>(layers.files.size());
    switchedOnFrame_ = GetEngine().Time().frameCount;
    if (onSwitched) onSwitched();
    return true;
}

std::string SongChoice::Title() const {
    return IsBuiltIn() ? builtIns[static_cast<size_t>(builtInIndex_)].title : ownTitle_;
}

MusicManager* SongChoice::Music() const { return music_.Get(); }

// Returns -1 when no built-in song has the code. Own loops use the code "u", which matches only
// while they are playing.
int SongChoice::BuiltInByCode(const std::string& codeName) const {
    for (size_t i = 0; i < builtIns.size(); ++i)
        if (builtIns[i].codeName == codeName) return static_cast<int>(i);
    return -1;
}

bool SongChoice::CanPlayCode(const std::string& codeName) const {
    return codeName == CodeName() || BuiltInByCode(codeName) >= 0;
}

// For the song playing this is the number of layers loaded. For another built-in song its files
// are only counted, up to kMaxSongLayers, without loading them; an unknown code gives 0.
int SongChoice::CatCountFor(const std::string& codeName) const {
    if (codeName == CodeName()) return layerCount_;
    int index = BuiltInByCode(codeName);
    if (index < 0) return 0;
    return static_cast<int>(
        std::min(ListSongLayerFiles(builtIns[static_cast<size_t>(index)].folder).size(), kMaxSongLayers));
}

// When the code is unknown or the switch fails, `then` is dropped and never called.
void SongChoice::WithSong(const std::string& codeName, std::function<void()> then) {
    if (codeName != CodeName()) {
        int index = BuiltInByCode(codeName);
        if (index < 0 || !SelectBuiltIn(static_cast<size_t>(index))) return;
    }
    // Strictly greater: after a switch on frame 200 the callback is queued for the rest of that
    // frame and can run from frame 201.
    if (GetEngine().Time().frameCount > switchedOnFrame_) {
        then();
        return;
    }
    afterFirstFrame_.push_back(std::move(then));
}

// Gives 0 when there is no music or its object has no SongBeat.
double SongChoice::TempoBpm() const {
    auto* beat = music_ ? music_->Object().GetComponent<SongBeat>() : nullptr;
    return beat ? beat->tempoBpm : 0;
}

bool DropOwnLoops(platform::Engine& engine, const std::vector<std::string>& paths) {
    auto* song = engine.FindFirst<SongChoice>();
    if (!song) return false;
    std::string why;
    if (!song->PlayOwnLoops(paths, why)) {
        Log::Warning("The drop is not used: " + why);
        PopMessage::ShowOnInstance(why);
        return false;
    }
    int layers = song->LayerCount();
    auto bpm = static_cast<int>(std::lround(song->TempoBpm()));
    Log::Info("Own loops: " + std::to_string(layers) + " layers at " + std::to_string(bpm) + " BPM");
    PopMessage::ShowOnInstance(std::to_string(layers) + (layers == 1 ? " layer at " : " layers at ") +
                               std::to_string(bpm) + " BPM");
    return true;
}

void SongChoice::OnFrame() {
    if (auto* drops = GetEngine().GetServices().Get<platform::FileDrops>())
        for (const auto& drop : drops->Take()) DropOwnLoops(GetEngine(), drop);
    if (afterFirstFrame_.empty() || GetEngine().Time().frameCount <= switchedOnFrame_) return;
    // Moved out before running, because a callback may call WithSong and add to afterFirstFrame_,
    // which would invalidate the loop. Anything added that way waits for a later frame.
    auto pending = std::move(afterFirstFrame_);
    afterFirstFrame_.clear();
    for (auto& run : pending) run();
}
