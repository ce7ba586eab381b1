/*
 * Decodes PNG and JPEG bytes into tightly packed RGBA and keeps the pictures by key. AddFromBytes
 * decodes into a local picture and hands it to Add only on success, so a failure leaves the store
 * as it was. Add gives the entry a new revision and the store a new version, which is how users of
 * the store notice that a kept texture or lookup is out of date.
 */
#include "platform/render/ImageStore.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "platform/core/Log.h"
#include "platform/render/DrawList.h"
#include "platform/render/ImageProbe.h"

namespace platform {

bool DecodeUntrustedImage(const std::vector<std::uint8_t>& bytes, int maxSidePixels, DecodedImage& image) {
    std::string reason;
    if (!CheckUntrustedImage(bytes.data(), bytes.size(), maxSidePixels, reason)) {
        Log::Warning("Picture refused: " + reason);
        return false;
    }
    // The stream reads straight from bytes without copying them; the 1 passed to IMG_Load_RW
    // closes it, also when decoding fails.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* decoded = stream ? IMG_Load_RW(stream, 1) : nullptr;
    if (!decoded) {
        Log::Warning(std::string("Picture could not be decoded: ") + IMG_GetError());
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) {
        Log::Warning(std::string("Picture could not be converted: ") + SDL_GetError());
        return false;
    }
    image.widthPixels = rgba->w;
    image.heightPixels = rgba->h;
    image.rgba.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
    SDL_LockSurface(rgba);
    // Surface rows may carry padding (pitch), so they are copied one by one into rows of exactly
    // width x 4 bytes.
    for (int row = 0; row < rgba->h; ++row)
        std::memcpy(image.rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(rgba->w) * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<size_t>(row) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

ImageStore::ImageStore() : version_(NewPictureSerial()) {}

bool ImageStore::AddFromBytes(const std::string& key, const std::vector<std::uint8_t>& bytes,
                              int maxSidePixels) {
    DecodedImage image;
    if (!DecodeUntrustedImage(bytes, maxSidePixels, image)) return false;
    Add(key, std::move(image));
    return true;
}

void ImageStore::Add(const std::string& key, DecodedImage image) {
    auto& entry = entries_[key];
    entry.image = std::move(image);
    // Numbers come from one counter for the whole store, so no two additions share a revision.
    entry.revision = nextRevision_++;
    version_ = NewPictureSerial();
}

const DecodedImage* ImageStore::Find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.image;
}

std::uint64_t ImageStore::Revision(const std::string& key) const {
    auto it = entries_.find(key);
    // 0 means no such entry, as given revisions start at 1.
    return it == entries_.end() ? 0 : it->second.revision;
}

}  // namespace platform
