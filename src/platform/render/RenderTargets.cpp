// The renderer's targets: a resizable window with its SDL renderer, or a software surface off-screen; and the
// frame drawn into either.
#include <SDL_image.h>
#include <SDL_surface.h>
#include <SDL_ttf.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/input/KeyInput.h"
#include "platform/render/RendererImpl.h"
#include "platform/ui/ScreenSize.h"

namespace platform {
namespace {

struct LibraryUse {
    LibraryUse() {
        if (TTF_WasInit() == 0 && TTF_Init() != 0)
            Log::Error(std::string("Font library failed: ") + TTF_GetError());
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    }
};

}  // namespace

std::string UiFontPath(bool bold) {
    return std::string(CATSTAGE_FONT_DIR) + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

void Renderer::Impl::ReleaseTextures() {
    pictures.Clear();
    texts.ClearTextures();
    for (auto& [key, shape] : shapes) SDL_DestroyTexture(shape.texture);
    shapes.clear();
    shadows.clear();
    turned.clear();
    turnedBytes = 0;
    // Poses are kept by their picture's address, which is free for another picture now.
    posed.clear();
    posedBytes = 0;
    posesSeen = {};
}

Renderer::Impl::~Impl() {
    // Textures go before the renderer that owns them.
    ReleaseTextures();
    ReleaseHold();
    if (base.pixels) SDL_FreeSurface(base.pixels);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (frame && frame != canvas) SDL_FreeSurface(frame);
    if (canvas) SDL_FreeSurface(canvas);
    if (window) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Renderer::Impl::OutputSize(int& width, int& height) const {
    width = screenWidth;
    height = screenHeight;
    if (window) SDL_GetWindowSizeInPixels(window, &width, &height);
}

void Renderer::Impl::UpdateScreenSize(Engine& engine) const {
    int width = 0, height = 0;
    OutputSize(width, height);
    if (width <= 0 || height <= 0) return;
    auto* screen = engine.GetServices().Get<ScreenSize>();
    if (!screen) screen = &engine.GetServices().Set(std::make_shared<ScreenSize>());
    screen->widthPixels = width;
    screen->heightPixels = height;
}

bool Renderer::Impl::PrepareFrame(Engine& engine) {
    int width = 0, height = 0;
    OutputSize(width, height);
    if (width <= 0 || height <= 0) return false;
    const auto* settings = engine.GetServices().Get<GraphicsSettings>();
    int drawnWidth = width, drawnHeight = height;
    float supersample = 1;
    if (settings) {
        settings->DrawnSize(width, height, drawnWidth, drawnHeight);
        supersample = GraphicsSettings::SupersampleScale(settings->AntiAliasing());
    }
    drawnWidth = std::clamp(drawnWidth, 1, kMaxDrawnSidePixels);
    drawnHeight = std::clamp(drawnHeight, 1, kMaxDrawnSidePixels);
    // A large frame keeps as much supersampling as fits under twice the drawn side limit.
    supersample =
        std::clamp(supersample, 1.0f,
                   2.0f * kMaxDrawnSidePixels / static_cast<float>(std::max(drawnWidth, drawnHeight)));
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    // Drawn in the window's own format, so showing it is at most a copy.
    if (shown && shown->format->BytesPerPixel == 4) format = shown->format->format;
    int whole = std::fabs(supersample - std::round(supersample)) < 1e-4f
                    ? static_cast<int>(std::round(supersample))
                    : 0;
    int canvasWidth = whole ? drawnWidth * whole : static_cast<int>(std::lround(drawnWidth * supersample));
    int canvasHeight = whole ? drawnHeight * whole : static_cast<int>(std::lround(drawnHeight * supersample));
    scaleX = static_cast<float>(canvasWidth) / static_cast<float>(width);
    scaleY = static_cast<float>(canvasHeight) / static_cast<float>(height);
    // Drawn straight into the window's pixels when they are the canvas exactly: the window's pixel size, no
    // supersampling, four bytes a pixel and no lock to take.
    bool borrow = shown && shown->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(shown) && shown->pixels &&
                  canvasWidth == drawnWidth && canvasHeight == drawnHeight && shown->w == drawnWidth &&
                  shown->h == drawnHeight;
    SDL_Surface* wantShown = borrow ? shown : nullptr;
    void* wantPixels = borrow ? shown->pixels : nullptr;
    if (canvas && frame && canvas->w == canvasWidth && canvas->h == canvasHeight && frame->w == drawnWidth &&
        frame->h == drawnHeight && format == frameFormat && canvasShown == wantShown &&
        canvasShownPixels == wantPixels)
        return renderer != nullptr;
    // Pictures are rasterised at the drawn size, and textures belong to the old renderer: all go with it.
    ReleaseTextures();
    redrawAll = true;
    presentAll = true;
    if (renderer) SDL_DestroyRenderer(renderer);
    if (frame && frame != canvas) SDL_FreeSurface(frame);
    if (canvas) SDL_FreeSurface(canvas);
    renderer = nullptr;
    frame = nullptr;
    frameFormat = format;
    wholeScale = whole;
    canvasShown = wantShown;
    canvasShownPixels = wantPixels;
    canvas = borrow ? SDL_CreateRGBSurfaceWithFormatFrom(shown->pixels, canvasWidth, canvasHeight, 32,
                                                         shown->pitch, format)
                    : SDL_CreateRGBSurfaceWithFormat(0, canvasWidth, canvasHeight, 32, format);
    if (!canvas) {
        Log::Error(std::string("Could not create the frame: ") + SDL_GetError());
        canvasShown = nullptr;
        canvasShownPixels = nullptr;
        return false;
    }
    frame = canvas;
    if (canvasWidth != drawnWidth || canvasHeight != drawnHeight) {
        frame = SDL_CreateRGBSurfaceWithFormat(0, drawnWidth, drawnHeight, 32, format);
        if (!frame) {
            Log::Error(std::string("Could not create the frame: ") + SDL_GetError());
            return false;
        }
    }
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    renderer = SDL_CreateSoftwareRenderer(canvas);
    if (!renderer) Log::Error(std::string("Could not create the frame's renderer: ") + SDL_GetError());
    pictures.SetOpaqueFormat(format);
    return renderer != nullptr;
}

bool Renderer::Impl::Draw(Engine& engine, Color clear) {
    UpdateScreenSize(engine);
    if (!PrepareFrame(engine)) return false;
    ++drawCount;
    ++stats.frames;
    drawing.Clear();
    holdFrom = DrawList::kNone;
    holder = nullptr;
    opCanvas = nullptr;
    canvasesBelow.clear();
    canvasesUnderHolder = 0;
    Walk(engine, true);
    if (HoldBelow(clear)) redrawAll = true;
    drawing.DropHidden();
    damage.SetCanvas(canvas->w, canvas->h);
    damage.SetStep(wholeScale);
    damage.Clear();
    if (redrawAll) {
        changedOps.assign(drawing.Ops().size(), true);
        pairedOps.assign(drawing.Ops().size(), DrawList::kNone);
        base.settled.Reset();
    } else {
        DrawList::Damage(drawn, drawing, damage, changedOps, pairedOps);
    }
    base.settled.SetCanvas(canvas->w, canvas->h);
    base.settled.Follow(drawn, drawing, changedOps, pairedOps);
    UpdateBase(clear);
    if (redrawAll || alwaysRedrawAll) damage.SetFull();
    bool changed = !damage.Empty();
    if (changed) {
        for (const SDL_Rect& area : damage.Rects()) PaintArea(area, clear);
        SDL_RenderFlush(renderer);
        SDL_RenderSetClipRect(renderer, nullptr);
        unshown.SetCanvas(frame->w, frame->h);
        for (const SDL_Rect& area : damage.Rects()) {
            unshown.Add(frame != canvas ? Downsample(area) : area);
        }
        ++stats.framesChanged;
        stats.damagedPixels += static_cast<double>(damage.Pixels());
    }
    stats.canvasPixels += static_cast<double>(canvas->w) * canvas->h;
    std::swap(drawn, drawing);
    redrawAll = false;
    KeepCachesInCheck();
    return changed;
}

void Renderer::Impl::KeepCachesInCheck() {
    if (drawCount % kCacheLookFrames != 0) return;
    auto evict = [this](std::uint64_t afterFrames) {
        pictures.Evict(drawCount, afterFrames);
        texts.Evict(drawCount, afterFrames);
        EvictShadows(afterFrames);
    };
    EvictPosed(kPoseEvictFrames);
    bool evicted = false;
    if (drawCount % (4 * kCacheLookFrames) == 0) {
        evict(kEvictAfterFrames);
        evicted = true;
    }
    // A new layout is drawn with pictures made again at their new sizes; the old ones are not drawn again,
    // and holding them for the usual while would keep two sets of every picture (beside whatever comes up
    // next, such as an interstitial) at once.
    if (relayoutSeen) {
        evict(kRelayoutEvictAfterFrames);
        relayoutSeen = false;
        evicted = true;
    }
    const HeldBytes held = Held();
    // Kept poses grow over an animation's second round, not with a new layout.
    const std::size_t cached = held.Total() - held.frames - held.posed;
    relayoutSeen = cached > cachedAtLastLook + std::max(kRelayoutGrowthBytes, cachedAtLastLook / 4);
    cachedAtLastLook = cached;
    if (evicted) ReturnFreedMemory();
}

void Renderer::Impl::PaintArea(const SDL_Rect& area, Color clear) {
    const auto& ops = drawing.Ops();
    const auto& held = base.settled.Held();
    // What lies under the last operation that covers the area whole does not show there.
    std::size_t first = drawing.CoveringOp(area);
    // The static layers hold the settled operations, which come at every pixel before all others: the area
    // starts from them and draws only the others. Where the covering operation is not settled, nothing
    // after it is either.
    bool fromBase = base.count > 0 && !alwaysRedrawAll && (first == DrawList::kNone || held[first]);
    if (fromBase) {
        auto started = std::chrono::steady_clock::now();
        SDL_RenderFlush(renderer);
        CopyPixels(*base.pixels, *canvas, area);
        if (timeOperations) {
            double spent =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            stats.operationMilliseconds += spent;
            stats.unchangedMilliseconds += spent;
            stats.baseCopyMilliseconds += spent;
        }
        if (first == DrawList::kNone) first = 0;
    } else if (first == DrawList::kNone) {
        first = 0;
        SDL_RenderSetClipRect(renderer, &area);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, ColorByte(clear.r), ColorByte(clear.g), ColorByte(clear.b), 255);
        SDL_RenderFillRect(renderer, &area);
    }
    for (std::size_t i = first; i < ops.size(); ++i) {
        if ((fromBase && held[i]) || !RectsMeet(ops[i].bounds, area)) continue;
        PaintCounted(ops[i], area, !changedOps[i]);
    }
}

void Renderer::Impl::PaintCounted(const DrawOp& op, const SDL_Rect& area, bool unchanged) {
    if (!timeOperations) {
        Paint(op, area);
        return;
    }
    auto started = std::chrono::steady_clock::now();
    Paint(op, area);
    SDL_RenderFlush(renderer);
    double spent =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    stats.operationMilliseconds += spent;
    if (unchanged) stats.unchangedMilliseconds += spent;
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // Pictures are made and released in sizes that leave holes in the heap which the allocator keeps; once
    // there is enough free it goes back to the system, so a long run stays at what it holds.
    struct mallinfo2 info = mallinfo2();
    if (info.fordblks >= kTrimWhenFreeBytes) malloc_trim(0);
#endif
}

bool Renderer::Impl::HoldBelow(Color clear) {
    if (holdFrom == DrawList::kNone) {
        ReleaseHold();
        return false;
    }
    const SDL_Rect whole{0, 0, canvas->w, canvas->h};
    bool made = false;
    bool sameCanvases = hold.canvases.size() == canvasesUnderHolder &&
                        std::equal(hold.canvases.begin(), hold.canvases.end(), canvasesBelow.begin());
    if (!hold.pixels || hold.holder != holder || !sameCanvases || redrawAll || hold.pixels->w != canvas->w ||
        hold.pixels->h != canvas->h || hold.pixels->format->format != canvas->format->format) {
        if (!DrawLayersInto(hold.pixels, holdFrom, clear)) {
            ReleaseHold();
            return false;  // drawn as it comes, every frame
        }
        hold.holder = holder;
        hold.canvases.assign(canvasesBelow.begin(),
                             canvasesBelow.begin() + static_cast<std::ptrdiff_t>(canvasesUnderHolder));
        hold.serial = NewPictureSerial();
        made = true;
    }
    DrawOp op;
    op.kind = DrawOp::Kind::Held;
    op.pixels = hold.pixels;
    op.serial = hold.serial;
    op.owner = &hold;
    op.rect = {0, 0, static_cast<float>(canvas->w), static_cast<float>(canvas->h)};
    op.clip = whole;
    drawing.ReplaceFirst(holdFrom, op);
    return made;
}

void Renderer::Impl::ReleaseHold() {
    if (hold.pixels) SDL_FreeSurface(hold.pixels);
    hold = {};
}

bool Renderer::Impl::DrawLayersInto(SDL_Surface*& into, std::size_t count, Color clear) {
    if (into &&
        (into->w != canvas->w || into->h != canvas->h || into->format->format != canvas->format->format)) {
        SDL_FreeSurface(into);
        into = nullptr;
    }
    if (!into) into = SDL_CreateRGBSurfaceWithFormat(0, canvas->w, canvas->h, 32, canvas->format->format);
    if (!into || SDL_MUSTLOCK(into) || SDL_MUSTLOCK(canvas)) return false;
    SDL_SetSurfaceBlendMode(into, SDL_BLENDMODE_NONE);  // put back as it is, not blended
    const SDL_Rect whole{0, 0, canvas->w, canvas->h};
    SDL_RenderSetClipRect(renderer, &whole);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, ColorByte(clear.r), ColorByte(clear.g), ColorByte(clear.b), 255);
    SDL_RenderFillRect(renderer, &whole);
    count = std::min(count, drawing.Ops().size());
    for (std::size_t i = 0; i < count; ++i) Paint(drawing.Ops()[i], whole);
    SDL_RenderFlush(renderer);
    SDL_RenderSetClipRect(renderer, nullptr);
    CopyPixels(*canvas, *into, whole);
    return true;
}

bool Renderer::Impl::UpdateBase(Color clear) {
    if (alwaysRedrawAll) return false;  // unused meanwhile; what went stale is drawn again after
    if (base.pixels && (base.pixels->w != canvas->w || base.pixels->h != canvas->h ||
                        base.pixels->format->format != canvas->format->format)) {
        SDL_FreeSurface(base.pixels);
        base.pixels = nullptr;
        base.settled.Reset();
    }
    bool look = ++base.framesSeen >= kBaseFrames;
    if (look) base.framesSeen = 0;
    bool drew = base.settled.Plan(drawing, look, base.redraw);
    if (drew && !DrawBase(base.redraw, clear)) {
        base.settled.Reset();
        drew = false;
    }
    base.count = base.settled.HeldCount();
    if (!drew) return false;
    // The canvas there now holds only the static layers: the whole frame is drawn over them again.
    for (const SDL_Rect& area : base.redraw.Rects()) damage.Add(area);
    drawing.GrowForInexact(damage);
    return true;
}

bool Renderer::Impl::DrawBase(const DamageRegion& region, Color clear) {
    if (!base.pixels)
        base.pixels = SDL_CreateRGBSurfaceWithFormat(0, canvas->w, canvas->h, 32, canvas->format->format);
    if (!base.pixels || SDL_MUSTLOCK(base.pixels) || SDL_MUSTLOCK(canvas)) return false;
    SDL_SetSurfaceBlendMode(base.pixels, SDL_BLENDMODE_NONE);
    const auto& ops = drawing.Ops();
    const auto& held = base.settled.Held();
    for (const SDL_Rect& area : region.Rects()) {
        std::size_t first = drawing.CoveringOp(area);
        if (first == DrawList::kNone || !held[first]) {
            first = 0;
            SDL_RenderSetClipRect(renderer, &area);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, ColorByte(clear.r), ColorByte(clear.g), ColorByte(clear.b), 255);
            SDL_RenderFillRect(renderer, &area);
        }
        for (std::size_t i = first; i < ops.size(); ++i)
            if (held[i] && RectsMeet(ops[i].bounds, area)) PaintCounted(ops[i], area, !changedOps[i]);
    }
    SDL_RenderFlush(renderer);
    SDL_RenderSetClipRect(renderer, nullptr);
    for (const SDL_Rect& area : region.Rects()) CopyPixels(*canvas, *base.pixels, area);
    return true;
}

void Renderer::Impl::Present(const GraphicsSettings* settings) {
    if (!window || !frame) return;
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    if (!shown) return;
    if (canvasShown && (shown != canvasShown || shown->pixels != canvasShownPixels)) {
        // The window's pixels were made again since the frame was drawn into the old ones (it was resized):
        // nothing drawn is in them. The next frame takes a canvas on the new ones and draws it whole.
        presentAll = true;
        return;
    }
    bool sameSize = shown->w == frame->w && shown->h == frame->h;
    bool drawnThere = canvasShown != nullptr;  // the frame is already in the window's pixels
    // The whole frame when the window lost what it showed (new pixels, exposed again) or when the frame is
    // scaled to it (its pixels do not map one to one).
    bool all = presentAll || shown != shownSurface || !sameSize;
    if (!all && unshown.Empty()) return;
    if (sameSize && !all) {
        shownRects.clear();
        for (const SDL_Rect& r : unshown.Rects()) {
            SDL_Rect at = r;
            if (!drawnThere) SDL_BlitSurface(frame, &r, shown, &at);
            shownRects.push_back(r);
        }
        SDL_UpdateWindowSurfaceRects(window, shownRects.data(), static_cast<int>(shownRects.size()));
    } else {
        if (drawnThere) {
            // Already there.
        } else if (sameSize) {
            SDL_BlitSurface(frame, nullptr, shown, nullptr);
        } else if (shown->format->format == frame->format->format) {
            bool smooth = !settings || settings->SmoothPictures();
            if (smooth)
                SDL_SoftStretchLinear(frame, nullptr, shown, nullptr);
            else
                SDL_SoftStretch(frame, nullptr, shown, nullptr);
        } else {
            SDL_BlitScaled(frame, nullptr, shown, nullptr);
        }
        SDL_UpdateWindowSurface(window);
    }
    unshown.Clear();
    presentAll = false;
    shownSurface = shown;
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

namespace {

std::vector<WindowRect> UsableAreas() {
    std::vector<WindowRect> areas;
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(d, &r) == 0 || SDL_GetDisplayBounds(d, &r) == 0)
            areas.push_back({r.x, r.y, r.w, r.h});
    }
    return areas;
}

// Whether `program` is an executable file in one of PATH's folders.
[[maybe_unused]] bool ProgramOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        size_t end = folders.find(':');
        std::string folder(folders.substr(0, end));
        if (access(((folder.empty() ? std::string(".") : folder) + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string_view::npos) break;
        folders.remove_prefix(end + 1);
    }
    return false;
}

// How many frames a new window waits for the window manager to frame it before its place is taken as it is.
constexpr int kPlacingFrames = 120;
constexpr int kPlacingMoves = 3;

std::string Describe(const WindowRect& r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " at (" + std::to_string(r.x) + ", " +
           std::to_string(r.y) + ")";
}

}  // namespace

std::unique_ptr<Renderer> Renderer::OpenWindow(const std::string& title, const WindowOpening& opening) {
    static LibraryUse libraries;
    auto impl = std::make_unique<Impl>();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("Could not start the display: ") + SDL_GetError());
        return nullptr;
    }
    impl->videoStarted = true;
    // The frame is drawn in software and copied into the window's own pixels; by default SDL would show those
    // through an extra accelerated renderer (a software GL where there is no GPU), which costs more than the
    // drawing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::vector<WindowRect> areas = UsableAreas();
    std::optional<WindowRect> place;
    if (opening.remembered) place = PlaceRemembered(*opening.remembered, areas, opening.shape);
    if (place && (place->width != opening.remembered->width || place->height != opening.remembered->height))
        Log::Warning("Window: the remembered size " + std::to_string(opening.remembered->width) + " x " +
                     std::to_string(opening.remembered->height) + " is " +
                     (opening.remembered->width < opening.shape.minWidth ||
                              opening.remembered->height < opening.shape.minHeight
                          ? "below the minimum of " + std::to_string(opening.shape.minWidth) + " x " +
                                std::to_string(opening.shape.minHeight)
                          : std::string("larger than the display")) +
                     "; opening at " + std::to_string(place->width) + " x " + std::to_string(place->height));
    if (place) {
        Log::Info("Window: " + Describe(*place) + ", as it was left");
    } else {
        WindowRect usable = areas.empty() ? WindowRect{0, 0, 1080, 1920} : areas.front();
        place = FitWindow(usable, opening.shape);
        Log::Info("Window: " + Describe(*place) + " in a usable area of " + Describe(usable));
    }
    impl->window = SDL_CreateWindow(title.c_str(), place->x, place->y, place->width, place->height,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl->window) {
        Log::Error(std::string("Could not open the window: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetWindowMinimumSize(impl->window, opening.shape.minWidth, opening.shape.minHeight);
    impl->windowed = *place;
    impl->StartPlacing(*place);
    if (!SDL_GetWindowSurface(impl->window)) {
        Log::Error(std::string("Could not reach the window's pixels: ") + SDL_GetError());
        return nullptr;
    }
    Log::Info("Renderer: software, shown through the window's framebuffer");
    auto renderer = std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
    if (opening.fullscreen) renderer->SetFullscreen(true);
    return renderer;
}

void Renderer::Impl::StartPlacing(const WindowRect& target) {
    placeTarget = target;
    placing = true;
    placingFramesLeft = kPlacingFrames;
    placingMovesLeft = kPlacingMoves;
    SettleWindowPlace();
}

void Renderer::Impl::SettleWindowPlace() {
    if (!placing || !window) return;
    if (--placingFramesLeft < 0) {
        placing = false;
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return;  // not framed yet
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    if (x == placeTarget.x && y == placeTarget.y) return;
    // In a window, only the decorations' own offset is undone: a window the player moves stays where it goes.
    bool framedOff =
        fullscreen || ((left != 0 || top != 0) && x - placeTarget.x == left && y - placeTarget.y == top);
    if (!framedOff || placingMovesLeft <= 0) return;
    --placingMovesLeft;
    Log::Info("Window: moved back to (" + std::to_string(placeTarget.x) + ", " +
              std::to_string(placeTarget.y) + ") from (" + std::to_string(x) + ", " + std::to_string(y) +
              "), inside a frame of " + std::to_string(left) + " x " + std::to_string(top) + " points");
    SDL_SetWindowPosition(window, placeTarget.x, placeTarget.y);
    if (fullscreen) SDL_SetWindowSize(window, placeTarget.width, placeTarget.height);
}

void Renderer::Impl::NoteWindowPlace() {
    if (!window || fullscreen || placing) return;
    Uint32 flags = SDL_GetWindowFlags(window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.width, &windowed.height);
}

bool Renderer::WindowPlace(WindowRect& windowed, bool& fullscreen) const {
    if (!impl_->window) return false;
    impl_->NoteWindowPlace();
    windowed = impl_->windowed;
    fullscreen = impl_->fullscreen;
    return true;
}

void Renderer::SetFullscreen(bool on) {
    if (!impl_->window || on == impl_->fullscreen) return;
    impl_->NoteWindowPlace();
    // Full screen is a borderless window over the whole display: it resizes like any window, so the drawing
    // follows it with or without a window manager, and leaving it puts the window back where it was.
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(impl_->window);
    if (on && (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)) {
        Log::Warning(std::string("Could not go full screen: ") + SDL_GetError());
        return;
    }
    impl_->fullscreen = on;
    SDL_SetWindowBordered(impl_->window, on ? SDL_FALSE : SDL_TRUE);
    if (on) {
        SDL_SetWindowPosition(impl_->window, bounds.x, bounds.y);
        SDL_SetWindowSize(impl_->window, bounds.w, bounds.h);
        impl_->StartPlacing({bounds.x, bounds.y, bounds.w, bounds.h});
    } else {
        SDL_SetWindowSize(impl_->window, impl_->windowed.width, impl_->windowed.height);
        SDL_SetWindowPosition(impl_->window, impl_->windowed.x, impl_->windowed.y);
        impl_->StartPlacing(impl_->windowed);
    }
}

bool OpenAddressThroughDisplay(const std::string& address) {
#if defined(__linux__)
    // Here the display library hands the address to xdg-open in a detached child and reports success whether
    // or not that program exists, so without it there is nothing to try.
    if (!ProgramOnPath("xdg-open")) {
        Log::Warning("The display cannot open addresses either: xdg-open is not installed");
        return false;
    }
#endif
    if (SDL_OpenURL(address.c_str()) == 0) return true;
    Log::Warning(std::string("The display could not open the address: ") + SDL_GetError());
    return false;
}

std::unique_ptr<Renderer> Renderer::OpenOffscreen(int widthPixels, int heightPixels) {
    static LibraryUse libraries;
    auto impl = std::make_unique<Impl>();
    auto renderer = std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
    renderer->SetOffscreenSize(widthPixels, heightPixels);
    return renderer;
}

bool Renderer::HasWindow() const { return impl_->window != nullptr; }

int Renderer::WidthPixels() const {
    int width = 0, height = 0;
    impl_->OutputSize(width, height);
    return width;
}

int Renderer::HeightPixels() const {
    int width = 0, height = 0;
    impl_->OutputSize(width, height);
    return height;
}

void Renderer::SetOffscreenSize(int widthPixels, int heightPixels) {
    if (impl_->window) return;
    impl_->screenWidth = std::max(1, widthPixels);
    impl_->screenHeight = std::max(1, heightPixels);
}

void Renderer::RenderPhase(Engine& engine) {
    if (impl_->window) {
        if (auto* keys = engine.GetServices().Get<KeyInput>(); keys && keys->WasPressed(Key::F11))
            SetFullscreen(!impl_->fullscreen);
        DrawFrame(engine);
        impl_->Present(engine.GetServices().Get<GraphicsSettings>());
        return;
    }
    impl_->UpdateScreenSize(engine);
    impl_->Walk(engine, false);
}

void Renderer::DrawFrame(Engine& engine) { impl_->Draw(engine, clearColor); }

void Renderer::SetSvgArtFolder(const std::string& folder) { impl_->pictures.SetSvgArtFolder(folder); }

int Renderer::PicturesDecoded() const { return impl_->pictures.Decoded(); }

Renderer::DrawStats Renderer::Drawing() const { return impl_->stats; }

Renderer::HeldBytes Renderer::Impl::Held() const {
    HeldBytes held;
    held.pictures = pictures.Bytes();
    held.texts = texts.Bytes();
    for (const auto& [key, shape] : shapes)
        held.shapes += static_cast<std::size_t>(std::get<0>(key)) * std::get<1>(key) * 4;
    for (const auto& [key, shadow] : shadows)
        held.shadows += static_cast<std::size_t>(shadow.width) * shadow.height * 4;
    held.turned = turnedBytes;
    held.posed = posedBytes;
    auto surface = [](const SDL_Surface* s) { return s ? static_cast<std::size_t>(s->pitch) * s->h : 0; };
    // A canvas drawn into the window's pixels holds none of its own.
    held.frames = (canvasShown ? 0 : surface(canvas)) + (frame != canvas ? surface(frame) : 0) +
                  surface(base.pixels) + surface(hold.pixels);
    return held;
}
Renderer::HeldBytes Renderer::Held() const { return impl_->Held(); }
void Renderer::ResetDrawStats() { impl_->stats = {}; }

void Renderer::ResetWorstTurn() { impl_->worstTurnMilliseconds = 0; }
void Renderer::SetRedrawEverything(bool on) { impl_->alwaysRedrawAll = on; }
void Renderer::SetTimeOperations(bool on) { impl_->timeOperations = on; }
void Renderer::SetKeepPoses(bool on) { impl_->keepPoses = on; }

Renderer::TurnedCacheStats Renderer::TurnedCache() const {
    return {impl_->turned.size(), impl_->turnedBytes, impl_->turnedMade, impl_->worstTurnMilliseconds};
}

}  // namespace platform
