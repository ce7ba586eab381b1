// Mounting a song on the stage: its music loop on the record slot, the beat the cats and the record follow,
// and the palette's tiles and cats for its layers.
#pragma once

#include "app/SongSetup.h"
#include "platform/core/Engine.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "stage/MusicManager.h"
#include "stage/PaletteScroller.h"
#include "stage/UIControl.h"

// What a song brings to the stage: its music loop on the record slot (with the beat the cats and the record
// follow), and the palette's tiles and cats.
struct SongParts {
    platform::Ref<platform::SceneObject> recordSlot;
    platform::Ref<platform::SceneObject> paletteContent;
    platform::Ref<PaletteScroller> scroller;
    platform::Ref<UIControl> control;
};

// Replaces the stage's song with `layers`; returns the new loop, or nullptr when a part is gone.
MusicManager* MountSong(platform::Engine& engine, const SongParts& parts, const SongLayers& layers);
