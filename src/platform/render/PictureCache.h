// Textures of the pictures that UI images show: files (PNG, JPEG; SVG rasterised at the drawn size) and
// decoded pictures of the ImageStore. Each texture is made once and released when unused for a while.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace platform {

class ImageStore;

class PictureCache {
  public:
    struct Picture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t revision = 0;
        std::uint64_t lastUsed = 0;
    };

    PictureCache() = default;
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;
    ~PictureCache() { Clear(); }

    // The texture for a sprite drawn at about wantWidth x wantHeight pixels, or nullptr.
    const Picture* Find(SDL_Renderer* renderer, const ImageStore* store, const std::string& sprite,
                        float wantWidth, float wantHeight, std::uint64_t drawCount);
    // Releases textures unused for more than `afterFrames` drawn frames.
    void Evict(std::uint64_t drawCount, std::uint64_t afterFrames);
    // Releases every texture (they belong to a renderer that is going away).
    void Clear();
    int Decoded() const { return decoded_; }

  private:
    const Picture* MakeTexture(SDL_Renderer* renderer, SDL_Surface* surface, Picture& picture);
    void Refuse(const std::string& key, const std::string& why);

    std::map<std::string, Picture, std::less<>> pictures_;
    std::set<std::string, std::less<>> failed_;
    int decoded_ = 0;
};

}  // namespace platform
