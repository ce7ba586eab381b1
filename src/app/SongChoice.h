// Which song the stage plays: one of the built-in songs, or the player's own loops (--tracks, or files
// dropped on the window). Switching loads the new layers first, so a song that cannot be used leaves the
// current one playing; only then the stage is cleared by its reset, the old music loop is taken down and a
// fresh one is built with its own palette of cats, so the new loop starts as any loop does on its first
// frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/SongSetup.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

class MusicManager;

struct BuiltInSong {
    std::string name;      // for --song: "party", "lofi"
    std::string title;     // for the picker: "Party Pop", "Lo-fi Evening"
    std::string codeName;  // in stage codes: "1", "2"
    std::string folder;
};

// The built-in songs, in the picker's order.
std::vector<BuiltInSong> BuiltInSongs();

// Files or folders dropped on the window (or named by the script verb "drop"): played as the song's layers,
// with a toast that says how many layers at what tempo, or why the drop cannot be used.
bool DropOwnLoops(platform::Engine& engine, const std::vector<std::string>& paths);

class SongChoice : public platform::Component {
  public:
    std::vector<BuiltInSong> builtIns;
    // Builds the song's part of the stage from loaded layers (the scene sets it): the music loop, the palette
    // and the cats. The stage is already clear when it is called.
    std::function<MusicManager*(const SongLayers& layers)> mount;
    // Told after every switch (the picker shows the new title).
    std::function<void()> onSwitched;

    // The first song, before the first frame: built-in `name`, or own loops from `folder` when given.
    bool MountFirst(const std::string& name, const std::string& ownFolder);

    // A built-in song by its place in builtIns; false when it is the one playing or does not exist.
    bool SelectBuiltIn(size_t index);
    // The player's own loops: audio files, and folders whose audio files are taken as --tracks takes them.
    // False, with the reason for the player, when nothing usable is there; the song playing stays.
    bool PlayOwnLoops(const std::vector<std::string>& paths, std::string& why);

    bool IsBuiltIn() const { return builtInIndex_ >= 0; }
    int BuiltInIndex() const { return builtInIndex_; }
    std::string Title() const;
    std::string CodeName() const {
        return IsBuiltIn() ? builtIns[static_cast<size_t>(builtInIndex_)].codeName : "u";
    }
    MusicManager* Music() const;
    int LayerCount() const { return layerCount_; }
    double TempoBpm() const;

    // A stage code names the song playing or one of the built-in songs.
    bool CanPlayCode(const std::string& codeName) const;
    // The cats of the song a code names (the song playing, or the built-in song of that name).
    int CatCountFor(const std::string& codeName) const;
    // Runs `then` on the song a code names: at once when it plays, otherwise after switching to it, once the
    // new loop has had its first frame.
    void WithSong(const std::string& codeName, std::function<void()> then);

  protected:
    void OnFrame() override;

  private:
    bool Switch(SongLayers layers, int builtInIndex, std::string& why, bool firstSong = false);
    int BuiltInByCode(const std::string& codeName) const;

    int builtInIndex_ = -1;
    int layerCount_ = 0;
    platform::Ref<MusicManager> music_;
    std::string ownTitle_;
    std::vector<std::function<void()>> afterFirstFrame_;
    std::uint64_t switchedOnFrame_ = 0;  // the new loop has its first frame on the frame after
};
