// Screenshots: the frame drawn and saved as PNG, from the window or the off-screen picture.
#include <SDL_image.h>

#include "platform/core/Log.h"
#include "platform/render/RendererImpl.h"
#include "platform/services/FileAccess.h"

namespace platform {
namespace {

// PNG bytes of a surface, encoded in memory so that writing them to the file can be checked.
bool EncodePng(SDL_Surface* surface, std::string& bytes) {
    SDL_RWops* sink = SDL_AllocRW();
    if (!sink) return false;
    sink->hidden.unknown.data1 = &bytes;
    sink->size = [](SDL_RWops* rw) {
        return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
    };
    sink->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
        auto end = static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
        Sint64 at = whence == RW_SEEK_SET ? offset : end + offset;  // always at the end
        return at == end ? end : -1;
    };
    sink->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    sink->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
        static_cast<std::string*>(rw->hidden.unknown.data1)
            ->append(static_cast<const char*>(data), size * count);
        return count;
    };
    sink->close = [](SDL_RWops* rw) {
        SDL_FreeRW(rw);
        return 0;
    };
    return IMG_SavePNG_RW(surface, sink, 1) == 0;
}

}  // namespace

bool Renderer::SaveScreenshot(Engine& engine, const std::string& pngPath) {
    DrawFrame(engine);
    if (!impl_->frame || !impl_->renderer) {
        Log::Error("Could not save the screenshot " + pngPath + ": no frame was drawn");
        return false;
    }
    std::string png, error;
    bool saved = EncodePng(impl_->frame, png);
    if (!saved) error = IMG_GetError();
    if (saved && !WriteFileChecked(pngPath, png, error)) saved = false;
    if (!saved) Log::Error("Could not save the screenshot " + pngPath + ": " + error);
    return saved;
}

}  // namespace platform
