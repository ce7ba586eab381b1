/*
 * Keeps a target tile and moves the scroll view toward it, converting between tile numbers and the
 * view's position, a fraction from 0 to 1 of its scroll range. Step and the wheel go through
 * GlideTo, which only sets up a glide; OnFrame then carries it out. A drag cancels the glide, and
 * its release starts a new one from wherever the view was left.
 */
#include "stage/PaletteScroller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace {

constexpr platform::Color kArrowOn{1, 1, 1, 1};
constexpr platform::Color kArrowOff{0.55f, 0.5f, 0.68f, 0.4f};

}  // namespace

int PaletteScroller::LastRestingTile() const {
    if (!scroll || tileUnits <= 0) return 0;
    // A partial tile at the end needs one more stop, hence the rounding up; the 0.01 absorbs small
    // excesses. With 208-unit tiles a range of 833 gives 4.005 - 0.01, so 4 and not 5.
    return std::max(0, static_cast<int>(std::ceil(scroll->ScrollRange() / tileUnits - 0.01f)));
}

float PaletteScroller::PositionOf(int tile) const {
    float range = scroll ? scroll->ScrollRange() : 0;
    if (range <= 0) return 0;
    // The last stop may be less than a tile away: with a range of 500, tile 2 is at 0.832 and tile
    // 3 (624 units) is capped at 1.
    return std::min(1.0f, static_cast<float>(tile) * tileUnits / range);
}

int PaletteScroller::NearestTile() const {
    if (!scroll || tileUnits <= 0) return 0;
    float offset = scroll->ScrollRange() * scroll->HorizontalPosition();
    return std::clamp(static_cast<int>(std::lround(offset / tileUnits)), 0, LastRestingTile());
}

bool PaletteScroller::AtRest() const {
    return scroll && !gliding_ && !scroll->IsDragging() &&
           scroll->HorizontalPosition() == PositionOf(target_);
}

void PaletteScroller::GlideTo(int tile) {
    target_ = std::clamp(tile, 0, LastRestingTile());
    if (!scroll) return;
    glideFrom_ = scroll->HorizontalPosition();
    glideStart_ = GetEngine().Time().time;
    gliding_ = glideSeconds > 0 && glideFrom_ != PositionOf(target_);
    if (!gliding_) scroll->SetHorizontalPosition(PositionOf(target_));
    ShowArrows();
}

void PaletteScroller::Step(int direction) {
    if (direction == 0) return;
    // Counts from the target, not the current position, so two quick steps during one glide move
    // two tiles.
    GlideTo(target_ + (direction > 0 ? 1 : -1));
}

void PaletteScroller::ShowTile(int index) {
    int tile = target_;
    if (index < tile) tile = index;
    // From tile 0 with 4 visible, index 6 lies past 3, so the view rests on tile 3 and shows 3 to
    // 6.
    if (index > tile + visibleTiles - 1) tile = index - visibleTiles + 1;
    target_ = std::clamp(tile, 0, LastRestingTile());
    gliding_ = false;
    if (scroll) scroll->SetHorizontalPosition(PositionOf(target_));
    ShowArrows();
}

void PaletteScroller::ShowArrow(const platform::Ref<platform::UiImage>& arrow,
                                platform::KeptComponent<platform::UiButton>& button, bool usable) {
    if (!arrow) return;
    arrow->color = usable ? kArrowOn : kArrowOff;
    if (auto* found = button.Of(arrow->Object())) found->interactable = usable;
}

void PaletteScroller::ShowArrows() {
    ShowArrow(leftArrow, leftButton_, target_ > 0);
    ShowArrow(rightArrow, rightButton_, target_ < LastRestingTile());
}

void PaletteScroller::OnFirstFrame() {
    if (scroll) {
        platform::Ref<PaletteScroller> self(*this);
        scroll->onWheel = [self](float notches) {
            if (!self) return;
            int steps = static_cast<int>(std::lround(notches));
            // A fraction of a notch that rounds to 0 still moves one tile.
            if (steps == 0) steps = notches > 0 ? 1 : -1;
            self->GlideTo(self->target_ + steps);
        };
    }
    target_ = NearestTile();
    if (scroll) scroll->SetHorizontalPosition(PositionOf(target_));
    ShowArrows();
}

void PaletteScroller::OnFrame() {
    if (!scroll) return;
    if (scroll->IsDragging()) {
        wasDragging_ = true;
        gliding_ = false;
        return;
    }
    if (wasDragging_) {
        wasDragging_ = false;
        GlideTo(NearestTile());
    }
    if (gliding_) {
        double t = glideSeconds > 0 ? (GetEngine().Time().time - glideStart_) / glideSeconds : 1;
        if (t >= 1) {
            gliding_ = false;
            scroll->SetHorizontalPosition(PositionOf(target_));
        } else {
            // Smoothstep slows both ends of the glide: a quarter of the time covers about 0.16 of
            // the way.
            float eased = static_cast<float>(t * t * (3 - 2 * t));
            scroll->SetHorizontalPosition(glideFrom_ + (PositionOf(target_) - glideFrom_) * eased);
        }
        return;
    }
    // Moved from elsewhere (or the content changed size): settle on the nearest tile.
    if (scroll->HorizontalPosition() != PositionOf(target_)) GlideTo(NearestTile());
    ShowArrows();
}
