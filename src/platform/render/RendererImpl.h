// The renderer's inside, shared by its files: RenderTargets.cpp (the window, the drawn frame and its
// supersampled canvas), Drawing.cpp (shapes, tinted textures, the downsampling), WidgetPainter.cpp (the UI
// walk and the widgets), Shadows.cpp (the stage light's shadows), Screenshot.cpp, and the window module's
// platform/window/EventPump.cpp. Not for use outside those.
//
// Every frame is drawn by SDL's software renderer into `canvas`, a surface of the drawn resolution times the
// anti-aliasing scale; when supersampled it is averaged down into `frame`, otherwise `frame` is `canvas`.
// A window shows `frame` scaled to its size; a screenshot saves `frame` as it is.
//
// The canvas is kept from frame to frame. The UI walk turns the widgets into a DrawList; only the canvas
// pixels where it differs from the last frame's list are drawn again (DrawList.h), only those are averaged
// down and shown, and a frame where nothing changed shows nothing new.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/DrawList.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/render/PictureCache.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextCache.h"
#include "platform/render/Visibility.h"
#include "platform/ui/UiWalker.h"

namespace platform {

struct ScreenRect;
class ImageStore;
class UiImage;
class UiSlider;
class UiText;

// Cached textures unused for this many drawn frames are released.
constexpr std::uint64_t kEvictAfterFrames = 600;
// Turned pictures are made at angles rounded to this step, so a steadily turning picture has a bounded
// number of them (180 for a full turn) ...
constexpr float kTurnStepDegrees = 2.0f;
// ... and they are kept within this many bytes of pixels, the least recently drawn released first. The stage
// keeps a few MiB of them in use (the record's label; bobbing cats are drawn by our own scaler instead); a
// budget below what is in use would remake pictures every frame, so this one only stops the cache growing
// past it.
constexpr std::size_t kTurnedBudgetBytes = 96u << 20;
// Kept poses of smooth scaled or turned pictures (Renderer::Impl::DrawPosed) are made only while all of them
// fit in this many bytes, and up to kPoseSeenSlots poses met only once are remembered. A pose unused for
// kPoseEvictFrames is let go. To make room for a new pose, kept ones unused for kPoseReplaceFrames (longer
// than any sway takes to come back) are let go, the least recently drawn first; those in use are never
// replaced: an animation whose poses do not all fit would release each pose just before it comes back, and
// pay for making it again every time.
constexpr std::size_t kPosedBudgetBytes = 20u << 20;
constexpr std::size_t kPoseSeenSlots = 4096;
constexpr std::size_t kPoseBuckets = 4096;
constexpr std::uint64_t kPoseEvictFrames = 600;
constexpr std::uint64_t kPoseReplaceFrames = 240;

// The caches are looked at every kCacheLookFrames drawn frames. When what they hold has grown by more than
// a quarter since the last look (and by kRelayoutGrowthBytes at least), the pictures were most likely made
// again at new sizes (the stage shrunk for the banner, a resized window): at the next look whatever went
// unused for kRelayoutEvictAfterFrames is released, instead of both sets being held for kEvictAfterFrames.
constexpr std::uint64_t kCacheLookFrames = 30;
constexpr std::size_t kRelayoutGrowthBytes = 64u << 10;
constexpr std::uint64_t kRelayoutEvictAfterFrames = 20;
// After the caches let go of something, free heap memory beyond kTrimWhenFreeBytes goes back to the system.
constexpr std::size_t kTrimWhenFreeBytes = 4u << 20;
void ReturnFreedMemory();

Uint8 ColorByte(float value);
// Copies the 32-bit pixels of `rect` from one surface to another of the same format, as they are (a surface
// blit would be cut by the clip the software renderer left on its target).
void CopyPixels(const SDL_Surface& from, SDL_Surface& to, const SDL_Rect& rect);
// The canvas pixels a picture drawn at `dst` turned by `angleDegrees` counter-clockwise about `pivot` (from
// its corner) may reach, and the turn's cosine and sine.
struct TransformedBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    float c = 1, s = 0;
};
TransformedBox BoxOf(const SDL_FRect& dst, float angleDegrees, SDL_FPoint pivot);
// Makes `into` a cleared picture of the pixels of `area` (in the coordinates of `dst`) with `source` drawn on
// it at `dst`, turned by `angleDegrees` counter-clockwise about `pivot`, as premultiplied samples; its
// shown texels are found. Copied over the canvas at `area` by the plain, untinted loop, it gives the very
// pixels drawing `source` there would.
void DrawPremultiplied(const PaddedTexels& source, PaddedTexels& into, const SDL_Rect& area,
                       const SDL_FRect& dst, float angleDegrees, SDL_FPoint pivot, Color color, bool smooth);

// Drawn sides are kept below this, supersampled canvases below twice as much.
constexpr int kMaxDrawnSidePixels = 4096;

// The entry of `map` for `key`: the one there, else a released entry kept in `spares` given the key (so a new
// entry allocates nothing; `reset` readies its value), else a new one.
template <class Map, class Reset>
typename Map::mapped_type& FindOrReuse(Map& map, std::vector<typename Map::node_type>& spares,
                                       const typename Map::key_type& key, Reset reset) {
    if (auto found = map.find(key); found != map.end()) return found->second;
    if (spares.empty()) return map.emplace(key, typename Map::mapped_type{}).first->second;
    auto node = std::move(spares.back());
    spares.pop_back();
    node.key() = key;
    reset(node.mapped());
    return map.insert(std::move(node)).position->second;
}

// For FindOrReuse: a reused entry starts afresh but keeps its texels' storage for the picture made in it
// (most pictures of a kind are about one size, so making one allocates nothing).
template <class Entry>
void ResetKeepingTexels(Entry& reused) {
    std::vector<std::uint32_t> storage = std::move(reused.texels.texels);
    storage.clear();
    reused = {};
    reused.texels.texels = std::move(storage);
}

// Takes `it` out of `map`, kept in `spares` while they are fewer than `keep`; the entry after it.
template <class Map>
typename Map::iterator ReleaseToSpares(Map& map, typename Map::iterator it,
                                       std::vector<typename Map::node_type>& spares, std::size_t keep) {
    auto next = std::next(it);
    if (spares.capacity() < keep) spares.reserve(keep);
    if (spares.size() < keep)
        spares.push_back(map.extract(it));
    else
        map.erase(it);
    return next;
}

struct Renderer::Impl {
    SDL_Window* window = nullptr;
    bool videoStarted = false;
    WindowRect windowed;  // the window's place when last seen not full screen
    bool fullscreen = false;
    // A window manager puts its frame where the window was asked to stand, so the window's own area lands
    // inside the frame's decorations (and a window that loses or regains its frame is moved by decorations
    // it no longer or does not yet have). For a short while after opening and after full screen changes, the
    // area is moved back onto `placeTarget`; meanwhile the place asked for is the one kept.
    WindowRect placeTarget;
    bool placing = false;
    int placingFramesLeft = 0;
    int placingMovesLeft = 0;
    void StartPlacing(const WindowRect& target);
    int screenWidth = 0, screenHeight = 0;  // off-screen: the picture's size; the window's own is read live

    SDL_Surface* canvas = nullptr;  // what the software renderer draws into
    // When the canvas is the window's own size and format and is not supersampled, it is drawn straight into
    // the window's pixels (`canvas` then only borrows them), so showing it copies nothing. These are the
    // window surface and pixels it borrows; a new window surface takes a new canvas.
    SDL_Surface* canvasShown = nullptr;
    void* canvasShownPixels = nullptr;
    SDL_Surface* frame = nullptr;  // the drawn frame: canvas itself, or canvas averaged down
    SDL_Renderer* renderer = nullptr;
    Uint32 frameFormat = SDL_PIXELFORMAT_ARGB8888;
    int wholeScale = 1;            // the supersampling scale when it is a whole number, else 0
    float scaleX = 1, scaleY = 1;  // canvas pixels per screen pixel

    PictureCache pictures;
    TextCache texts;
    UiWalker walker;
    std::vector<SceneObject*> onScreen;  // kept between frames for its capacity
    VisibilityTracker visibility;
    std::uint64_t drawCount = 0;
    std::size_t cachedAtLastLook = 0;  // bytes the caches held at the last look (KeepCachesInCheck)
    bool relayoutSeen = false;         // they grew at the last look: release the unused at the next

    // Plain rounded rectangles rasterised once per size and colour (faded when drawn).
    struct Shape {
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
        std::uint64_t serial = 0;
    };
    std::map<std::tuple<int, int, int, Uint32>, Shape> shapes;

    // Shadows.cpp: shadow pictures, made once per caster picture, size, map resolution, type and slant.
    struct ShadowKey {
        const void* picture = nullptr;
        int width = 0, height = 0;  // of the shadow map patch, texels
        int type = 0, slant = 0;
        auto operator<=>(const ShadowKey&) const = default;
    };
    // A shadow is drawn by our own scaler from its premultiplied texels: SDL's scaled, blended copy is a slow
    // per-pixel loop, and a cat's shadow is drawn again every frame it breathes.
    struct ShadowPicture {
        PaddedTexels texels;
        int width = 0, height = 0;  // texels
        float feetX = 0;            // texels from the left edge to the point under the caster's feet
        int feetRow = 0;            // the row of the caster's bottom edge
        std::uint64_t lastUsed = 0;
        std::uint64_t serial = 0;
    };
    std::map<ShadowKey, ShadowPicture> shadows;
    // Entries of `shadows` released and kept for the next new shadow (as spareTurned for turned pictures).
    std::vector<std::map<ShadowKey, ShadowPicture>::node_type> spareShadows;
    int shadowsMade = 0;
    std::vector<float> shadowCoverage, shadowLine;  // scratch of the shadow making, kept for its capacity

    ~Impl();

    // RenderTargets.cpp
    // The screen the UI is laid out on: the window's drawable pixels, or the off-screen picture's size.
    void OutputSize(int& width, int& height) const;
    void UpdateScreenSize(Engine& engine) const;
    // Notes the window's place unless it is full screen.
    void NoteWindowPlace();
    // Moves the window's own area onto the place it was opened at once the frame's decorations are known.
    void SettleWindowPlace();
    // Makes the canvas and frame for this frame's settings; false when they cannot be had.
    bool PrepareFrame(Engine& engine);
    // Draws what changed since the last frame; false when nothing did (the frame is as it was).
    bool Draw(Engine& engine, Color clear);
    // Shows in the window what the last Draw changed, or the whole frame when the window needs it.
    void Present(const GraphicsSettings* settings);
    void ReleaseTextures();

    // The frame's drawing (DrawList.h): this frame's operations, the last drawn frame's, and what differs.
    DrawList drawing, drawn;
    DamageRegion damage;                  // canvas pixels drawn again this frame
    DamageRegion unshown;                 // frame pixels drawn again and not yet shown in the window
    std::vector<bool> changedOps;         // of `drawing`: differs from the last frame
    std::vector<std::size_t> pairedOps;   // of `drawing`: its pair in `drawn`, or DrawList::kNone
    bool redrawAll = true;                // the canvas holds nothing to keep (new, or its textures released)
    bool alwaysRedrawAll = false;         // every frame drawn whole (Renderer::SetRedrawEverything)
    bool timeOperations = false;          // Renderer::DrawStats' unchanged share is measured
    bool keepPoses = true;                // Renderer::SetKeepPoses
    bool presentAll = true;               // the window shows the whole frame at the next present
    bool presentPending = false;          // drawn and not yet shown
    SDL_Surface* shownSurface = nullptr;  // the window's pixels at the last present
    std::vector<SDL_Rect> shownRects;     // scratch: the window's pixels to update
    Renderer::DrawStats stats;
    // The operation being added: the object it draws, its number among that object's, its clip.
    const void* opOwner = nullptr;
    int opOrdinal = 0;
    const void* opCanvas = nullptr;
    SDL_Rect opClip{0, 0, 0, 0};
    void Emit(DrawOp op);
    // Draws this frame's operations again inside `area` (canvas pixels), from the static layers or the last
    // operation that covers it whole where there is one.
    void PaintArea(const SDL_Rect& area, Color clear);
    // Under a screen that holds what is below it (UiImage::holdsBelow): the operations before its own, drawn
    // once into `held` when it comes up (or when a canvas under it comes or goes), then shown from there.
    std::size_t holdFrom = DrawList::kNone;  // this frame: where the holding screen's operations begin
    const void* holder = nullptr;            // this frame's holding object
    std::vector<const void*> canvasesBelow;  // this frame: the canvases drawn, in order
    std::size_t canvasesUnderHolder = 0;     // of them, those up to the holder's own
    struct Hold {
        const void* holder = nullptr;
        std::vector<const void*> canvases;
        SDL_Surface* pixels = nullptr;
        std::uint64_t serial = 0;
    } hold;
    // Puts the held picture in place of what the holding screen covers; true when it was made anew (the
    // canvas then holds only what is below, so everything is drawn again).
    bool HoldBelow(Color clear);
    void ReleaseHold();
    // The static layers: the settled operations of the list (DrawList.h's SettledOps), drawn once into
    // `pixels`. A damaged area starts from those pixels and draws only the other operations. Stale parts
    // are drawn again in the frame they go stale; operations that settled are taken in every kBaseFrames
    // frames.
    static constexpr int kBaseFrames = 30;
    struct Base {
        SDL_Surface* pixels = nullptr;
        std::size_t count = 0;  // operations in `pixels`; 0 when there is none to use
        int framesSeen = 0;     // frames since the settled operations were last looked at
        std::size_t shortestRun = DrawList::kNone;
        SettledOps settled{kBaseFrames};
        DamageRegion redraw;  // scratch: the pixels of `pixels` drawn again this frame
    } base;
    // Brings the static layers up to this frame's list (after DrawList::Damage): draws again what went stale
    // or settled, into `pixels` and into the damage; true when it drew anything.
    bool UpdateBase(Color clear);
    // Draws the operations the static layers hold inside `region` onto the canvas and copies them into
    // `base.pixels` (made at the canvas's size and format when it has none); false when the pixels cannot be
    // had.
    bool DrawBase(const DamageRegion& region, Color clear);
    // Paint, timed for DrawStats when asked (`unchanged`: the operation drew the same in the last frame).
    void PaintCounted(const DrawOp& op, const SDL_Rect& area, bool unchanged);
    // Draws operations [0, count) whole onto a cleared canvas and copies it into `into` (made or remade at
    // the canvas's size and format); false when the pixels cannot be had.
    bool DrawLayersInto(SDL_Surface*& into, std::size_t count, Color clear);
    // Draws one operation, only inside `area` (canvas pixels).
    void Paint(const DrawOp& op, const SDL_Rect& area);

    // Drawing.cpp
    void FillRoundedRect(const SDL_FRect& rect, float radius, Color color);
    // A large half-transparent rectangle blended onto the canvas inside `bounds` (SDL's own blended fill is
    // per pixel slow).
    void BlendFill(const SDL_FRect& rect, SDL_Color color, const SDL_Rect& bounds);
    // Adds a copy of a texture of width x height texels to dst, tinted.
    // `content`: the part of the texture that shows (see DrawOp::content); width 0 for all of it.
    // Our own scaled and turned drawing of `texels`: `angle` counter-clockwise about `pivot` (from the corner
    // of `rect`).
    void EmitTransformed(const PaddedTexels& texels, std::uint64_t serial, const SDL_FRect& rect, float angle,
                         SDL_FPoint pivot, SDL_Color tint, bool smooth);
    void EmitCopy(SDL_Texture* texture, std::uint64_t serial, int width, int height, const SDL_FRect& dst,
                  SDL_Color tint, SDL_BlendMode blend, SDL_ScaleMode scale, SDL_Rect content = {0, 0, 0, 0});
    // The clip of the operations added from now on.
    void SetClip(const ScreenRect& clip);
    // Draws a picture's texels into dst on the canvas, inside bounds, turned by angleDegrees
    // (counter-clockwise) about pivot (pixels from dst's corner), tinted and blended, filtered when smooth;
    // the software renderer's own turning and scaling make a new picture on every call.
    void DrawTransformed(const PaddedTexels& source, const SDL_Rect& bounds, const SDL_FRect& dst,
                         float angleDegrees, SDL_FPoint pivot, Color color, bool smooth);
    // A Transformed operation that samples its picture (see Resampled) drawn from its kept pose, when it has
    // one: false when it must be drawn as it is. An animation that comes back to the same poses (a dancing
    // cat, and the shadow under it) has each pose drawn once onto a cleared picture of its own, from the
    // second time it is met, and from then on copied over the canvas: the same pixels, without sampling the
    // picture again.
    bool DrawPosed(const DrawOp& op, const SDL_Rect& clip);
    static bool Resampled(const DrawOp& op);
    struct PoseKey {
        const void* texels = nullptr;
        std::uint64_t serial = 0;
        // The floats' bits: the pose is kept only for the very same transform.
        std::uint32_t x = 0, y = 0, w = 0, h = 0, angle = 0, pivotX = 0, pivotY = 0, color = 0;
        int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
        bool smooth = true;
        bool operator==(const PoseKey&) const = default;
    };
    struct PoseHash {
        std::size_t operator()(const PoseKey& key) const;
    };
    // The premultiplied samples of the canvas pixels the pose reaches, kept row by row from each row's first
    // texel that shows to its last: the clear ends of the rows (most of a turned picture's box, around a
    // cat) are neither kept nor read when it is copied.
    struct PosedPicture {
        struct Row {
            std::uint32_t offset = 0;  // its first texel's in `texels`
            int first = 0, count = 0;  // columns from the box's left edge; count 0: nothing shows
        };
        std::vector<std::uint32_t> texels;
        std::vector<Row> rows;        // one for each row of the box
        int x = 0, y = 0, width = 0;  // the box: its first pixel on the canvas and its width
        std::uint64_t lastUsed = 0;
        std::size_t Bytes() const { return texels.size() * sizeof(texels[0]) + rows.size() * sizeof(Row); }
        // Keeps `drawn` (a bordered picture of the box at canvas pixel x, y), shown rows and texels only.
        void Keep(const PaddedTexels& drawn, int atX, int atY);
        // Reused for another pose: emptied, its storage kept (most poses are about one size).
        static void Reset(PosedPicture& reused);
    };
    // Copies the pose over the canvas inside `clip`.
    void CopyPose(const PosedPicture& pose, const SDL_Rect& clip);
    PaddedTexels poseDrawn;  // where a new pose is drawn before it is kept
    // Hashed: every cat and shadow drawn looks its pose up, among hundreds kept. The buckets are made up
    // front for thousands of poses, so keeping a new one allocates only its entry (or reuses a spare).
    using PoseMap = std::unordered_map<PoseKey, PosedPicture, PoseHash>;
    PoseMap posed = PoseMap(kPoseBuckets);
    std::vector<PoseMap::node_type> sparePosed;
    std::size_t posedBytes = 0;
    // Poses met once and not kept: a hash of the pose and the frame it was met in, in the slot its hash
    // picks.
    struct PoseSeen {
        std::uint64_t hash = 0, frame = 0;
    };
    std::array<PoseSeen, kPoseSeenSlots> posesSeen{};
    void EvictPosed(std::uint64_t afterFrames);
    // Lets go of kept poses unused for kPoseReplaceFrames, the least recently drawn first, until `bytes` more
    // fit in the budget; false when they cannot.
    bool MakeRoomForPose(std::size_t bytes);
    // A turned picture drawn from its cache: an animation's angles and sizes repeat, so each is turned once.
    void DrawTurned(const PictureCache::Picture& picture, const SDL_FRect& dst, float angleDegrees,
                    Vec2 pivot, SDL_Color tint, bool smooth);
    // Releases the least recently drawn turned pictures (never one drawn this frame) until those kept fit in
    // `budgetBytes`.
    void TrimTurned(std::size_t budgetBytes);
    struct TurnedKey {
        const void* texture = nullptr;
        int turnSteps = 0, width = 0, height = 0, pivotX = 0, pivotY = 0;
        bool smooth = false;
        auto operator<=>(const TurnedKey&) const = default;
    };
    // Kept premultiplied and copied over the canvas by our own loop at its own size: no SDL texture to make
    // from it, and no division back to straight alpha.
    struct TurnedPicture {
        PaddedTexels texels;           // empty until made, and once released
        int offsetX = 0, offsetY = 0;  // its corner from the drawn rectangle's
        std::uint64_t lastUsed = 0;
        std::uint64_t serial = 0;
        bool Made() const { return !texels.texels.empty(); }
        std::size_t Bytes() const { return texels.texels.size() * 4; }
    };
    std::map<TurnedKey, TurnedPicture> turned;
    // Entries of `turned` released and kept for the next new picture, so a picture that is made again after
    // it was released (an angle met again later) allocates no entry. At most kSpareTurnedEntries are kept.
    static constexpr std::size_t kSpareTurnedEntries = 64;
    std::vector<std::map<TurnedKey, TurnedPicture>::node_type> spareTurned;
    // Releases a turned picture's texels and keeps its entry (and their storage); returns the entry after it.
    std::map<TurnedKey, TurnedPicture>::iterator ReleaseTurned(
        std::map<TurnedKey, TurnedPicture>::iterator it);
    std::size_t turnedBytes = 0;
    std::uint64_t turnedMade = 0;      // turned pictures made so far: the cache's misses
    double worstTurnMilliseconds = 0;  // the slowest DrawTurned call so far, a cache miss or a hit
    SDL_FRect ToCanvas(const ScreenRect& rect) const {
        return {rect.x * scaleX, rect.y * scaleY, rect.width * scaleX, rect.height * scaleY};
    }
    // Averages the supersampled canvas down into the frame, inside `area` (canvas pixels, whole multiples of
    // the scale).
    // Returns the frame pixels made again.
    SDL_Rect Downsample(const SDL_Rect& area);

    // Shadows.cpp
    void DrawShadows(const UiWidgetNode& node, const PictureCache::Picture& picture, const SDL_FRect& dst,
                     const GraphicsSettings& settings);
    // Releases shadows, turned pictures and shapes unused for more than afterFrames drawn frames.
    void EvictShadows(std::uint64_t afterFrames);
    // RenderTargets.cpp: releases cached pictures, texts, shadows and shapes gone unused, and hands freed
    // memory back; once every kCacheLookFrames drawn frames.
    void KeepCachesInCheck();
    // What the caches and the frame surfaces hold (Renderer::Held).
    Renderer::HeldBytes Held() const;

    // WidgetPainter.cpp
    // The picture and text lookups of each node of the walk, by its place (UiWidgetNode::place): a widget
    // that shows the same thing frame after frame is answered from them without searching the caches.
    struct WidgetLookups {
        PictureCache::Lookup picture;
        TextCache::Lookup fill, outline;
    };
    std::vector<WidgetLookups> widgetLookups;
    WidgetLookups* nodeLookups = nullptr;   // the node being drawn's, while the walk draws it
    const ImageStore* walkStore = nullptr;  // the ImageStore service, while the walk draws
    void DrawImage(Engine& engine, const UiWidgetNode& node, const UiImage& image,
                   const GraphicsSettings* settings);
    void DrawText(const UiNode& node, const UiText& text);
    void DrawSlider(const UiNode& node, const UiSlider& slider);
    // Walks the UI; draws when asked, and collects the objects whose drawn rectangle is on the screen.
    void Walk(Engine& engine, bool draw);
};

}  // namespace platform
