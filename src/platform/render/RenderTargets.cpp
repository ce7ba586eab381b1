// The renderer's targets: a resizable window with its SDL renderer, or a software surface off-screen; and the
// frame drawn into either.
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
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
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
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
        DrawFrame(engine);
        SDL_RenderPresent(impl_->renderer);
        return;
    }
    impl_->UpdateScreenSize(engine);
    impl_->Walk(engine, false);
}

void Renderer::DrawFrame(Engine& engine) { impl_->Draw(engine, clearColor); }

int Renderer::PicturesDecoded() const { return impl_->pictures.Decoded(); }

}  // namespace platform
