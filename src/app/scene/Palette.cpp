/*
 * Builds the song-independent part of the palette first and the tiles later. BuildPalette makes
 * the panel, the arrows and a scroll view with empty content; BuildPaletteSlots fills that content
 * and returns the cats' images; BindPaletteImages then makes those images start and end a drag on
 * UIControl. The tile size and spacing constants feed the tiles, the layout, the view's width and
 * the scroller's step alike, so a change to them keeps all four in line.
 */
#include "app/scene/Palette.h"

#include <string>

#include "app/scene/Layout.h"
#include "app/scene/StageArt.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiHorizontalLayout.h"
#include "platform/ui/UiRect.h"

using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiImage;
using platform::UiRect;

namespace {

constexpr float kSlotSize = 190;
constexpr float kSlotSpacing = 18;
constexpr float kPalettePadding = 6;
constexpr int kVisibleTiles = 4;
// Padding on both sides, four tiles and the three gaps between them: 12 + 760 + 54 = 826 units.
constexpr float kPaletteViewWidth =
    2 * kPalettePadding + kVisibleTiles * kSlotSize + (kVisibleTiles - 1) * kSlotSpacing;

}  // namespace

// The count of tiles follows catCount, not the song's list of instruments, and the returned images
// are in the order of the cats. Tiles already in the content stay there; this only adds.
std::vector<Ref<UiImage>> BuildPaletteSlots(Engine& engine, SceneObject& content, int catCount,
                                            const SongInfo& song) {
    std::vector<Ref<UiImage>> images;
    for (int i = 0; i < catCount; ++i) {
        auto& slot = engine.CreateObject("Palette Slot " + std::to_string(i), &content);
        // Only the size is set, since the content's horizontal layout places the tile. The extra
        // 26 units of height make room for the name under the cat.
        slot.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {kSlotSize, kSlotSize + 26}; });
        AddImage(slot, "palette_tile.svg", false);

        auto& cat = engine.CreateObject("Palette Cat " + std::to_string(i), &slot);
        // Anchored at the slot's centre with a real size: the dragged copy takes its size from this
        // rectangle. The cat stands above its instrument's name.
        cat.AddComponent<UiRect>([](UiRect& rect) {
            rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            rect.pivot = {0.5f, 0.5f};
            rect.sizeDelta = {kSlotSize - 40, kSlotSize - 34};
            rect.anchoredPosition = {0, -14};
        });
        // The looks repeat when there are more cats than looks, so the index stays inside the
        // array.
        auto& image = AddImage(cat, kCatLooks[static_cast<size_t>(i) % kCatLooks.size()]);
        images.emplace_back(image);

        auto& label = engine.CreateObject("Palette Label " + std::to_string(i), &slot);
        label.AddComponent<UiRect>([](UiRect& rect) {
            rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            rect.pivot = {0.5f, 0.5f};
            rect.sizeDelta = {kSlotSize - 16, 34};
            // The name spans 67 to 101 below the slot's centre. The cat ends at 64 and the slot at
            // 108, so the name fits between them without touching either.
            rect.anchoredPosition = {0, 84};
        });
        // A cat beyond the end of the instrument list gets an empty name instead of a read past
        // the end.
        const std::string name =
            static_cast<size_t>(i) < song.instruments.size() ? song.instruments[static_cast<size_t>(i)] : "";
        AddText(label, name, 27, {1, 1, 1, 1}, 2.5f);
    }

    return images;
}

Palette BuildPalette(Engine& engine, SceneObject& area) {
    Palette palette;
    auto& panel = engine.CreateObject("Palette Panel", &area);
    PlaceAt(panel, 540, 1700, 1040, 400);
    AddImage(panel, "palette_panel.svg", false);

    auto& header = engine.CreateObject("Palette Header", &area);
    PlaceAt(header, 540, 1545, 900, 60);
    AddText(header, "Drag a cat onto the stage!", 40, {1, 0.86f, 0.35f, 1}, 3);

    // Exactly kVisibleTiles whole tiles wide, so a view resting on a tile's edge shows no part of another.
    auto& view = engine.CreateObject("Palette Scroll", &area);
    PlaceAt(view, 540, 1715, kPaletteViewWidth, 250);
    auto& scroll = view.AddComponent<platform::UiScrollView>();
    palette.scroll = Ref<platform::UiScrollView>(scroll);

    auto& content = engine.CreateObject("Palette Content", &view);
    content.AddComponent<UiRect>([](UiRect& rect) {
        // Anchor and pivot are both at the left, so the content grows to the right from the view's
        // left edge. Its width starts at 0 and comes from the layout's fitWidth as tiles are
        // added.
        rect.SetAnchors({0, 0.5f}, {0, 0.5f});
        rect.pivot = {0, 0.5f};
        rect.sizeDelta = {0, 240};
    });
    content.AddComponent<platform::UiHorizontalLayout>([](platform::UiHorizontalLayout& layout) {
        layout.spacing = kSlotSpacing;
        // Must be the padding used in kPaletteViewWidth, or the view would no longer end on a
        // tile's edge.
        layout.paddingLeft = kPalettePadding;
        layout.paddingRight = kPalettePadding;
        layout.fitWidth = true;
    });
    scroll.content = Ref<SceneObject>(content);
    palette.content = Ref<SceneObject>(content);

    // The click handlers are not added here: they need the scroller, and the scroller needs both
    // arrows' images, so the order is arrows, scroller, handlers.
    auto addArrow = [&](const char* name, const char* art, float centerX) -> UiImage& {
        auto& arrow = engine.CreateObject(name, &area);
        PlaceAt(arrow, centerX, 1715, 96, 96);
        auto& image = AddImage(arrow, art);
        arrow.AddComponent<platform::UiButton>();
        return image;
    };
    // The view spans 127 to 953, and the 96-unit arrows end at 116 and begin at 964. Each arrow
    // thus stands 11 units clear of the tiles.
    UiImage& left = addArrow("Palette Left", "arrow_left.svg", 68);
    UiImage& right = addArrow("Palette Right", "arrow_right.svg", 1012);
    auto& scroller = view.AddComponent<PaletteScroller>([&](PaletteScroller& s) {
        s.scroll = palette.scroll;
        // One tile and its gap, 208 units, the distance between the left edges of neighbouring
        // tiles.
        s.tileUnits = kSlotSize + kSlotSpacing;
        s.leftArrow = Ref<UiImage>(left);
        s.rightArrow = Ref<UiImage>(right);
    });
    Ref<PaletteScroller> scrollerRef(scroller);
    palette.scroller = scrollerRef;
    left.Object().GetComponent<platform::UiButton>()->AddClickHandler([scrollerRef] {
        if (scrollerRef) scrollerRef->Step(-1);
    });
    right.Object().GetComponent<platform::UiButton>()->AddClickHandler([scrollerRef] {
        if (scrollerRef) scrollerRef->Step(1);
    });
    // A horizontal drag anywhere on the panel around the tiles scrolls it as a drag on the view does.
    panel.AddComponent<platform::PointerHandler>([&](platform::PointerHandler& h) {
        // A copy of the Ref for the handlers, because the local palette is gone by the time they
        // run. Press, drag and release are all passed on, so the view gets the whole gesture.
        Ref<platform::UiScrollView> target = palette.scroll;
        h.onDown = [target](const platform::PointerEventData& e) {
            if (target) target->OnPointerDown(e);
        };
        h.onDrag = [target](const platform::PointerEventData& e) {
            if (target) target->OnPointerDrag(e);
        };
        h.onUp = [target](const platform::PointerEventData& e) {
            if (target) target->OnPointerUp(e);
        };
    });
    return palette;
}

// Call once for each new set of tiles, since every call adds another handler to each image.
void BindPaletteImages(const std::vector<Ref<UiImage>>& images, Ref<UIControl> controlRef) {
    for (const auto& imageRef : images) {
        // The Ref is used without a test, so the images must still be alive when they are bound.
        UiImage* image = imageRef.Get();
        // The handler sits on the image's own object, which is why it can keep a plain pointer to
        // the image. UIControl lives elsewhere and is held by a Ref that is tested on each event.
        image->Object().AddComponent<platform::PointerHandler>(
            [controlRef, image](platform::PointerHandler& h) {
                h.onDown = [controlRef, image](const platform::PointerEventData&) {
                    if (controlRef) controlRef->StartDrag(image);
                };
                h.onUp = [controlRef](const platform::PointerEventData&) {
                    if (controlRef) controlRef->EndDrag();
                };
            });
    }
}
