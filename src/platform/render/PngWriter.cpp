/*
 * Wraps the caller's pixels in a surface without copying them, has SDL_image write the PNG into a
 * scratch buffer and copies out just the bytes written, so a false return leaves pngBytes as it
 * was.
 */
#include "platform/render/PngWriter.h"

#include <SDL.h>
#include <SDL_image.h>

namespace platform {

bool EncodePng(const DecodedImage& image, std::vector<std::uint8_t>& pngBytes) {
    // The surface reads rgba directly, so its length must match exactly: 2 x 3 pixels need 24
    // bytes.
    if (image.widthPixels <= 0 || image.heightPixels <= 0 ||
        image.rgba.size() !=
            static_cast<size_t>(image.widthPixels) * static_cast<size_t>(image.heightPixels) * 4)
        return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()),
                                                              image.widthPixels, image.heightPixels, 32,
                                                              image.widthPixels * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    // A growing memory stream: SDL's dynamic RW is not available, so write to a buffer sized generously.
    std::vector<std::uint8_t> buffer(static_cast<size_t>(image.widthPixels) * image.heightPixels * 5 + 4096);
    SDL_RWops* stream = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    // The 0 keeps the stream open, as its position is still needed for the PNG's length.
    bool ok = stream && IMG_SavePNG_RW(surface, stream, 0) == 0;
    if (ok) {
        Sint64 size = SDL_RWtell(stream);
        ok = size > 0;
        if (ok) pngBytes.assign(buffer.begin(), buffer.begin() + size);
    }
    if (stream) SDL_RWclose(stream);
    // Frees the surface only; the pixels stay the image's.
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace platform
