// The renderer's targets: a resizable window with its SDL renderer, or a software surface off-screen; and the
// frame drawn into either.
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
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

Renderer::Impl::~Impl() {
    // Textures go before the renderer that owns them.
    pictures.Clear();
    texts.ClearTextures();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (target) SDL_FreeSurface(target);
    if (window) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Renderer::Impl::OutputSize(int& width, int& height) const {
    width = height = 0;
    if (renderer) SDL_GetRendererOutputSize(renderer, &width, &height);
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

void Renderer::Impl::Draw(Engine& engine, Color clear) {
    if (!renderer) return;
    UpdateScreenSize(engine);
    int width = 0, height = 0;
    OutputSize(width, height);
    if (window && (width != viewportWidth || height != viewportHeight)) {
        // A change of mode without a resize event (full screen with no window manager) leaves the renderer's
        // viewport at the old size: it follows the output here.
        SDL_RenderSetViewport(renderer, nullptr);
        viewportWidth = width;
        viewportHeight = height;
    }
    ++drawCount;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, ColorByte(clear.r), ColorByte(clear.g), ColorByte(clear.b), 255);
    SDL_RenderClear(renderer);
    Walk(engine, true);
    if (drawCount % 120 == 0) {
        pictures.Evict(drawCount, kEvictAfterFrames);
        texts.Evict(drawCount, kEvictAfterFrames);
    }
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::OpenWindow(const std::string& title, int widthPixels, int heightPixels) {
    static LibraryUse libraries;
    auto impl = std::make_unique<Impl>();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("Could not start the display: ") + SDL_GetError());
        return nullptr;
    }
    impl->videoStarted = true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // The software renderer draws into the window's own pixels; by default SDL would show those through an
    // extra accelerated renderer (a software GL where there is no GPU), which costs more than the drawing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    impl->window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, widthPixels,
                         heightPixels, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl->window) {
        Log::Error(std::string("Could not open the window: ") + SDL_GetError());
        return nullptr;
    }
    impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    if (!impl->renderer) {
        Log::Error(std::string("Could not create the window's renderer: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(impl->renderer, &info) == 0) Log::Info(std::string("Renderer: ") + info.name);
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::vector<WindowRect> areas = UsableAreas();
    std::optional<WindowRect> place;
    if (opening.remembered) place = PlaceRemembered(*opening.remembered, areas, opening.shape);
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
    impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    if (!impl->renderer) {
        Log::Error(std::string("Could not create the window's renderer: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(impl->renderer, &info) == 0) Log::Info(std::string("Renderer: ") + info.name);
    auto renderer = std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
    if (opening.fullscreen) renderer->SetFullscreen(true);
    return renderer;
}

void Renderer::Impl::NoteWindowPlace() {
    if (!window || fullscreen) return;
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
    } else {
        SDL_SetWindowSize(impl_->window, impl_->windowed.width, impl_->windowed.height);
        SDL_SetWindowPosition(impl_->window, impl_->windowed.x, impl_->windowed.y);
    }
}

std::unique_ptr<Renderer> Renderer::OpenOffscreen(int widthPixels, int heightPixels) {
    static LibraryUse libraries;
    auto impl = std::make_unique<Impl>();
    auto renderer = std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
    renderer->SetOffscreenSize(widthPixels, heightPixels);
    if (!renderer->impl_->renderer) return nullptr;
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
    widthPixels = std::max(1, widthPixels);
    heightPixels = std::max(1, heightPixels);
    if (impl_->target && impl_->target->w == widthPixels && impl_->target->h == heightPixels) return;
    // Textures belong to the old software renderer; drop them with it.
    impl_->pictures.Clear();
    impl_->texts.ClearTextures();
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->target) SDL_FreeSurface(impl_->target);
    impl_->renderer = nullptr;
    impl_->target =
        SDL_CreateRGBSurfaceWithFormat(0, widthPixels, heightPixels, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!impl_->target) {
        Log::Error(std::string("Could not create the off-screen picture: ") + SDL_GetError());
        return;
    }
    impl_->renderer = SDL_CreateSoftwareRenderer(impl_->target);
    if (!impl_->renderer)
        Log::Error(std::string("Could not create the off-screen renderer: ") + SDL_GetError());
}

void Renderer::RenderPhase(Engine& engine) {
    if (impl_->window) {
        if (auto* keys = engine.GetServices().Get<KeyInput>(); keys && keys->WasPressed(Key::F11))
            SetFullscreen(!impl_->fullscreen);
        DrawFrame(engine);
        SDL_RenderPresent(impl_->renderer);
        return;
    }
    impl_->UpdateScreenSize(engine);
    impl_->Walk(engine, false);
}

void Renderer::DrawFrame(Engine& engine) { impl_->Draw(engine, clearColor); }

void Renderer::SetSvgArtFolder(const std::string& folder) { impl_->pictures.SetSvgArtFolder(folder); }

int Renderer::PicturesDecoded() const { return impl_->pictures.Decoded(); }

}  // namespace platform
