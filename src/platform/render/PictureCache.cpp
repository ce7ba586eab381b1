#include "platform/render/PictureCache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/ImageProbe.h"
#include "platform/render/ImageStore.h"

namespace platform {
namespace {

// Local picture files larger than this on a side are refused before decoding.
constexpr int kMaxFileSidePixels = 8192;
// SVG pictures are rasterised at the drawn size, rounded up to this step so small animations reuse textures.
constexpr int kSvgSizeStep = 16;
constexpr int kMaxSvgSide = 2048;

bool EndsWithSvg(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".svg";
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

int RoundUpToStep(float pixels) {
    int size = static_cast<int>(std::ceil(std::max(1.0f, pixels) / kSvgSizeStep)) * kSvgSizeStep;
    return std::min(size, kMaxSvgSide);
}

}  // namespace

const PictureCache::Picture* PictureCache::MakeTexture(SDL_Renderer* renderer, SDL_Surface* surface,
                                                       Picture& picture) {
    picture.texture = SDL_CreateTextureFromSurface(renderer, surface);
    picture.width = surface->w;
    picture.height = surface->h;
    SDL_FreeSurface(surface);
    if (picture.texture) SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_BLEND);
    ++decoded_;
    return picture.texture ? &picture : nullptr;
}

void PictureCache::Refuse(const std::string& key, const std::string& why) {
    if (failed_.insert(key).second) Log::Warning("Could not load picture " + key + ": " + why);
}

const PictureCache::Picture* PictureCache::Find(SDL_Renderer* renderer, const ImageStore* store,
                                                const std::string& sprite, float wantWidth, float wantHeight,
                                                std::uint64_t drawCount) {
    if (store) {
        if (const DecodedImage* image = store->Find(sprite)) {
            std::uint64_t revision = store->Revision(sprite);
            std::string key = "store:" + sprite;
            auto& picture = pictures_[key];
            if (!picture.texture || picture.revision != revision) {
                if (picture.texture) SDL_DestroyTexture(picture.texture);
                picture = {};
                SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
                    0, image->widthPixels, image->heightPixels, 32, SDL_PIXELFORMAT_RGBA32);
                if (!surface) return nullptr;
                SDL_LockSurface(surface);
                for (int row = 0; row < image->heightPixels; ++row)
                    std::copy_n(image->rgba.data() + static_cast<size_t>(row) * image->widthPixels * 4,
                                static_cast<size_t>(image->widthPixels) * 4,
                                static_cast<std::uint8_t*>(surface->pixels) +
                                    static_cast<size_t>(row) * surface->pitch);
                SDL_UnlockSurface(surface);
                MakeTexture(renderer, surface, picture);
                picture.revision = revision;
            }
            picture.lastUsed = drawCount;
            return picture.texture ? &picture : nullptr;
        }
    }
    bool svg = EndsWithSvg(sprite);
    std::string key = sprite;
    int rasterWidth = 0, rasterHeight = 0;
    if (svg) {
        rasterWidth = RoundUpToStep(wantWidth);
        rasterHeight = RoundUpToStep(wantHeight);
        key += "@" + std::to_string(rasterWidth) + "x" + std::to_string(rasterHeight);
    }
    if (auto it = pictures_.find(key); it != pictures_.end()) {
        it->second.lastUsed = drawCount;
        return &it->second;
    }
    if (failed_.count(sprite)) return nullptr;
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(sprite, bytes)) {
        Refuse(sprite, "file not found");
        return nullptr;
    }
    SDL_Surface* surface = nullptr;
    if (svg) {
        SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        surface = stream ? IMG_LoadSizedSVG_RW(stream, rasterWidth, rasterHeight) : nullptr;
        if (stream) SDL_RWclose(stream);
    } else {
        std::string why;
        if (!CheckUntrustedImage(bytes.data(), bytes.size(), kMaxFileSidePixels, why)) {
            Refuse(sprite, why);
            return nullptr;
        }
        SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        surface = stream ? IMG_Load_RW(stream, 1) : nullptr;
    }
    if (!surface) {
        Refuse(sprite, IMG_GetError());
        return nullptr;
    }
    auto& picture = pictures_[key];
    picture.lastUsed = drawCount;
    return MakeTexture(renderer, surface, picture);
}

void PictureCache::Evict(std::uint64_t drawCount, std::uint64_t afterFrames) {
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (drawCount - it->second.lastUsed > afterFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
}

void PictureCache::Clear() {
    for (auto& [key, picture] : pictures_) SDL_DestroyTexture(picture.texture);
    pictures_.clear();
}

}  // namespace platform
