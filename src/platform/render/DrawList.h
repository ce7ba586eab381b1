// A frame's drawing as a list of plain operations, kept from one frame to the next so that only what changed
// is drawn again.
//
// The UI walk turns every widget into operations (a fill, a copy of a texture, a turned or scaled picture).
// Comparing this frame's list with the last one's gives the damage: the canvas pixels whose drawing changed.
// Only those are drawn again, from the operations that touch them; everything else of the canvas is kept as
// it was drawn. An operation hidden under a later opaque one takes no part, so nothing behind a full-screen
// cover is drawn again while it stands.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

// A picture's pixels premultiplied by their alpha, with a transparent border of one texel all round, for
// scaled and turned drawing: every sample near the edge then reads texels that exist.
struct PaddedTexels {
    std::vector<std::uint32_t> texels;  // (width + 2) x (height + 2), ARGB premultiplied
    int width = 0, height = 0;          // the picture's own, without the border
    // The smallest rectangle of the picture (its own texels, border left out) holding every texel that is not
    // fully transparent; empty when none shows.
    SDL_Rect shown{0, 0, 0, 0};
    int Stride() const { return width + 2; }
    // Made from ARGB8888 pixels of straight alpha.
    void Make(const SDL_Surface& pixels);
    // Sets `shown` from the texels as they are (a texel shows unless it is 0: premultiplied, clear is 0).
    void FindShown();
};

struct DrawOp {
    enum class Kind : std::uint8_t {
        Fill,         // SDL's rectangle fill, in `blend`
        BlendFill,    // a large half-transparent rectangle, blended by hand
        Copy,         // a texture copied (scaled when `rect` is not its own size)
        CopyTurned,   // a texture turned by SDL: `angle` clockwise about `pivot`
        Transformed,  // `pixels` scaled and turned by our own filter: `angle` counter-clockwise about `pivot`
        Held,         // `pixels` copied as they are: what was drawn under a screen that holds it (UiImage)
    };
    Kind kind = Kind::Fill;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_ScaleMode scale = SDL_ScaleModeNearest;
    bool smooth = false;  // Transformed: filtered
    // Whether drawing a part of it gives exactly those pixels of drawing it whole: SDL's scaled and turned
    // copies sample differently once clipped, so they are drawn whole or not at all.
    bool exact = true;
    // Every pixel of `cover` ends up opaque whatever was below (a fill or copy that replaces what it covers).
    bool opaque = false;
    const void* owner = nullptr;  // the object drawn, to pair operations between frames
    int ordinal = 0;              // the owner's operations in drawing order
    SDL_Texture* texture = nullptr;
    const SDL_Surface* pixels = nullptr;   // Held
    const PaddedTexels* texels = nullptr;  // Transformed
    // The texture's or the pixels' own number: a texture made anew at a released one's address differs.
    std::uint64_t serial = 0;
    SDL_FRect rect{0, 0, 0, 0};           // canvas pixels: the fill, or where the texture or picture lands
    SDL_Rect clip{0, 0, 0, 0};            // canvas pixels it may draw on
    SDL_Color color{255, 255, 255, 255};  // the fill's colour, or the colour and alpha the copy is tinted by
    float angle = 0;
    SDL_FPoint pivot{0, 0};  // from the corner of `rect`
    // An exact Copy: the part of the texture, in its own pixels, that holds all it shows (width 0: all of
    // it). Its bounds are that part's, so a picture's clear margin neither damages nor meets other drawing.
    SDL_Rect content{0, 0, 0, 0};

    // Derived when added: the canvas pixels it may change (inside `clip`), and those it surely covers.
    SDL_Rect bounds{0, 0, 0, 0};
    SDL_Rect cover{0, 0, 0, 0};

    // Whether both draw the same pixels (what is drawn, where, how); pairing and derived values aside.
    bool SameDrawing(const DrawOp& other) const;
};

// Canvas pixels to draw again: a few rectangles that do not overlap, merged when they touch.
class DamageRegion {
  public:
    static constexpr std::size_t kMaxRects = 8;

    void Clear() { rects_.clear(); }
    bool Empty() const { return rects_.empty(); }
    // Adds `rect` (clipped to the canvas set by SetCanvas).
    void Add(const SDL_Rect& rect);
    // The whole canvas.
    void SetFull();
    void SetCanvas(int width, int height) { canvas_ = {0, 0, width, height}; }
    // From now on every rectangle added grows outward to multiples of `step` (a supersampled canvas is
    // averaged down step x step pixels at a time).
    void SetStep(int step) { step_ = step > 1 ? step : 1; }
    const std::vector<SDL_Rect>& Rects() const { return rects_; }
    long long Pixels() const;

  private:
    void Insert(SDL_Rect rect);
    std::vector<SDL_Rect> rects_;
    SDL_Rect canvas_{0, 0, 0, 0};
    int step_ = 1;
};

// The operations of a frame, in drawing order.
class DrawList {
  public:
    void Clear();
    // Adds `op` with its bounds and cover worked out; ops with nothing to draw are left out.
    void Add(DrawOp op);
    // Puts `op` in place of the first `count` operations.
    void ReplaceFirst(std::size_t count, DrawOp op);
    // Leaves out every operation that a later opaque one covers whole.
    void DropHidden();
    const std::vector<DrawOp>& Ops() const { return ops_; }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // What differs between `before` and `now`: the bounds of every operation added, removed, changed or
    // moved in the drawing order, then grown so that no inexact operation is cut. Marks the changed
    // operations of `now` in `changed` (by index) and gives, for each, the index of its pair in `before`
    // (kNone for one that is new).
    static void Damage(const DrawList& before, const DrawList& now, DamageRegion& damage,
                       std::vector<bool>& changed, std::vector<std::size_t>& pairs);
    // Grows `region` until every inexact operation it meets lies inside it whole (the whole canvas when that
    // does not settle in a few rounds). With `only`, just the operations marked there count.
    void GrowForInexact(DamageRegion& region, const std::vector<char>* only = nullptr) const;
    // The last operation whose cover holds `area` whole (everything before it is hidden there), or kNone.
    std::size_t CoveringOp(const SDL_Rect& area) const;

  private:
    std::vector<DrawOp> ops_;
    // Pairing scratch, kept for its capacity: (owner, ordinal) of each operation with its index, sorted.
    mutable std::vector<std::pair<std::pair<const void*, int>, std::size_t>> sorted_;
    mutable std::vector<char> flags_;  // per operation: hidden, or paired
    std::vector<std::size_t> opaque_;  // indexes of opaque operations with a cover, kept for DropHidden
};

// Which operations of the kept frame are settled, for a picture that holds them drawn once (the static
// layers). An operation is settled once it has drawn the same for `settleFrames` frames in a row and no
// earlier operation that is not settled meets its bounds. At every pixel all settled operations then come
// before all others, so the picture with the other operations drawn over it, in order, is the whole list.
//
// The picture holds the operations marked held. One that changes, goes, moves in the drawing order or comes
// to lie over an earlier one that is not held leaves the picture, and its bounds there are stale until they
// are drawn again from the operations still held. Newly settled operations are taken in at a look (every
// `settleFrames` frames), their bounds drawn again then.
class SettledOps {
  public:
    explicit SettledOps(int settleFrames) : settleFrames_(settleFrames) {}
    // Forgets the picture and every operation's history (a new canvas, or its textures released).
    void Reset();
    void SetCanvas(int width, int height);
    // Follows the list from `before` to `now`, paired by DrawList::Damage (its `changed` and `pairs`).
    void Follow(const DrawList& before, const DrawList& now, const std::vector<bool>& changed,
                const std::vector<std::size_t>& pairs);
    // Where the picture is to be drawn again now, from the operations of `now` held from then on: the
    // stale pixels, and at a look (`look`) the bounds of the operations that settled since the last one (the
    // whole canvas for a picture not made yet). Grown so that no held inexact operation is cut. False when
    // the picture needs nothing drawn (it may then hold nothing: HeldCount() is 0).
    bool Plan(const DrawList& now, bool look, DamageRegion& redraw);
    // Per operation of the list last followed: whether the picture holds it.
    const std::vector<char>& Held() const { return held_; }
    std::size_t HeldCount() const { return heldCount_; }
    // Frames in a row each operation of the list last followed has drawn the same (at most settleFrames).
    const std::vector<int>& Ages() const { return ages_; }

  private:
    int settleFrames_;
    bool made_ = false;  // the picture has been drawn
    std::vector<int> ages_;
    std::vector<char> held_;
    std::size_t heldCount_ = 0;
    DamageRegion stale_;
    SDL_Rect canvas_{0, 0, 0, 0};
    // Scratch, kept for its capacity.
    std::vector<int> nextAges_;
    std::vector<char> nextHeld_, carried_;
    std::vector<SDL_Rect> blockers_;
};

// Rectangle helpers on canvas pixels.
bool RectsMeet(const SDL_Rect& a, const SDL_Rect& b);             // overlap with a positive area
SDL_Rect RectIntersection(const SDL_Rect& a, const SDL_Rect& b);  // w or h 0 when they do not meet

// A number for a new texture or picture, unique for the run.
std::uint64_t NewPictureSerial();

}  // namespace platform
