#include "app/scene/SongMount.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/SongInfo.h"
#include "app/scene/Palette.h"
#include "app/scene/StageArt.h"
#include "app/scene/Templates.h"
#include "platform/core/Log.h"
#include "platform/ui/UiRect.h"
#include "stage/BeatSpin.h"
#include "stage/SongBeat.h"

using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiImage;

namespace {

// The record turns once a bar.
constexpr double kBeatsPerRecordTurn = 4;
// The label's picture is cut out of the record's 600 x 600 drawing: the 206 units about its centre (the label
// with its rim).
constexpr float kRecordLabelShare = 206.0f / 600.0f;

}  // namespace

MusicManager* MountSong(Engine& engine, const SongParts& parts, const SongLayers& layers) {
    Engine::BuildScope scope(engine);
    SceneObject* slot = parts.recordSlot.Get();
    SceneObject* content = parts.paletteContent.Get();
    UIControl* control = parts.control.Get();
    if (!slot || !content || !control) return nullptr;
    SongInfo song;
    MusicManager* music = BuildMusicLoop(engine, layers, slot, &song);
    auto& songBeat = music->Object().AddComponent<SongBeat>([&](SongBeat& b) {
        b.music = Ref<MusicManager>(music);
        b.tempoBpm = song.tempoBpm;
    });
    Ref<SongBeat> beat(songBeat);
    platform::Log::Info("Song tempo: " + std::to_string(static_cast<int>(std::lround(song.tempoBpm))) +
                        " BPM" + (song.tempoFromMetadata ? "" : " (estimated from the pass length)"));
    if (music->uiAnimationObject) {
        // Only the label turns. The disc looks the same at any angle (its grooves are circles and its sheen
        // is the light's reflection, which stays put), so it is drawn still on the loop's own object, which
        // fills the slot behind the turning one; a turned picture is then only the label's small square.
        AddImage(music->Object(), "record.svg");
        SceneObject& record = *music->uiAnimationObject;
        record.AddComponent<platform::UiRect>([](platform::UiRect& rect) {
            rect.SetAnchors({0.5f - kRecordLabelShare / 2, 0.5f - kRecordLabelShare / 2},
                            {0.5f + kRecordLabelShare / 2, 0.5f + kRecordLabelShare / 2});
            rect.sizeDelta = {0, 0};
        });
        AddImage(record, "record_label.svg");
        // After the loop's own turning, so on the beat wins while the song plays.
        record.AddComponent<BeatSpin>([&beat](BeatSpin& spin) {
            spin.beat = beat;
            spin.beatsPerTurn = kBeatsPerRecordTurn;
        });
    }

    int catCount = std::max(1, static_cast<int>(music->tracks.size()));
    catCount = std::min(catCount, static_cast<int>(kMaxSongLayers));
    for (auto* tile : content->GetTransform().Children())
        if (!tile->IsMarkedForDestroy()) engine.Destroy(*tile);
    std::vector<Ref<UiImage>> images = BuildPaletteSlots(engine, *content, catCount, song);
    control->CatsPrefabs.clear();
    for (int i = 0; i < catCount; ++i)
        control->CatsPrefabs.push_back(
            CatTemplate(i, kCatLooks[static_cast<size_t>(i) % kCatLooks.size()], beat));
    control->draggableImages = images;
    control->musicManager = Ref<MusicManager>(music);
    BindPaletteImages(images, parts.control);
    if (parts.scroller) parts.scroller->ShowTile(0);
    return music;
}
