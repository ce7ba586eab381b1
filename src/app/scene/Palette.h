// The stage's palette: the panel with its scroll view and arrows, and the tiles of a song's cats that the
// player drags from.
#pragma once

#include <vector>

#include "app/SongInfo.h"
#include "platform/core/Engine.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiScrollView.h"
#include "stage/PaletteScroller.h"
#include "stage/UIControl.h"

struct Palette {
    platform::Ref<platform::SceneObject> content;
    platform::Ref<platform::UiScrollView> scroll;
    platform::Ref<PaletteScroller> scroller;
};

// The palette's panel, scroll view and arrows; its tiles come with the song.
Palette BuildPalette(platform::Engine& engine, platform::SceneObject& area);
// One tile per cat of the song, each with its cat above its instrument's name.
std::vector<platform::Ref<platform::UiImage>> BuildPaletteSlots(platform::Engine& engine,
                                                                platform::SceneObject& content, int catCount,
                                                                const SongInfo& song);
// A press on a tile's cat starts dragging it; the release ends the drag.
void BindPaletteImages(const std::vector<platform::Ref<platform::UiImage>>& images,
                       platform::Ref<UIControl> controlRef);
