// Scrolls the palette by whole tiles: at rest the view always starts on a tile's edge, so only whole tiles
// show; an arrow or a wheel notch moves exactly one tile; a drag moves freely and, let go, settles on the
// nearest tile. An arrow that can go no further looks disabled and does nothing.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/KeptComponent.h"
#include "platform/core/Ref.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiScrollView.h"

class PaletteScroller : public platform::Component {
  public:
    platform::Ref<platform::UiScrollView> scroll;
    float tileUnits = 208;  // one tile and the space after it, in the view's units
    platform::Ref<platform::UiImage> leftArrow;
    platform::Ref<platform::UiImage> rightArrow;
    double glideSeconds = 0.12;
    int visibleTiles = 4;  // whole tiles the view shows at rest

    // Moves the resting place one tile to the right (+1) or the left (-1), when there is one.
    void Step(int direction);
    // Rests at once (no glide) on the nearest place that shows tile `index` whole.
    void ShowTile(int index);
    // The tile at the view's left edge once at rest, and the last tile that can be there.
    int RestingTile() const { return target_; }
    int LastRestingTile() const;
    bool AtRest() const;

  protected:
    void OnFirstFrame() override;
    void OnFrame() override;

  private:
    float PositionOf(int tile) const;
    int NearestTile() const;
    void GlideTo(int tile);
    void ShowArrows();
    void ShowArrow(const platform::Ref<platform::UiImage>& arrow,
                   platform::KeptComponent<platform::UiButton>& button, bool usable);

    int target_ = 0;
    bool gliding_ = false;
    bool wasDragging_ = false;
    float glideFrom_ = 0;
    double glideStart_ = 0;
    // The arrows are shown every frame; their buttons are found once and kept.
    platform::KeptComponent<platform::UiButton> leftButton_;
    platform::KeptComponent<platform::UiButton> rightButton_;
};
