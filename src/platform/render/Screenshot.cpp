// Screenshots: the frame drawn and saved as PNG, from the window or the off-screen picture.
#include <SDL_image.h>

#include "platform/core/Log.h"
#include "platform/render/RendererImpl.h"

namespace platform {

bool Renderer::SaveScreenshot(Engine& engine, const std::string& pngPath) {
    if (!impl_->renderer) {
        Log::Error("Could not save the screenshot " + pngPath + ": no renderer");
        return false;
    }
    DrawFrame(engine);
    SDL_Surface* picture = impl_->target;
    SDL_Surface* copy = nullptr;
    if (impl_->window) {
        int width = 0, height = 0;
        impl_->OutputSize(width, height);
        copy = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (copy && SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, copy->pixels,
                                         copy->pitch) != 0) {
            SDL_FreeSurface(copy);
            copy = nullptr;
        }
        picture = copy;
    }
    bool saved = picture && IMG_SavePNG(picture, pngPath.c_str()) == 0;
    if (!saved) Log::Error("Could not save the screenshot " + pngPath + ": " + IMG_GetError());
    if (copy) SDL_FreeSurface(copy);
    return saved;
}

}  // namespace platform
