// Fonts and rasterised texts: each text is rasterised once per size, outline and wrap width, and its texture
// released when unused for a while.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace platform {

class TextCache {
  public:
    struct TextPicture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t lastUsed = 0;
    };

    TextCache() = default;
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    ~TextCache();

    const TextPicture* Find(SDL_Renderer* renderer, const std::string& text, bool bold, int pixelSize,
                            int outlinePixels, int wrapPixels, std::uint64_t drawCount);
    void Evict(std::uint64_t drawCount, std::uint64_t afterFrames);
    // Releases every text texture; the fonts stay open.
    void ClearTextures();

  private:
    TTF_Font* Font(bool bold, int pixelSize, int outlinePixels);

    std::map<std::tuple<bool, int, int>, TTF_Font*> fonts_;
    std::map<std::string, TextPicture> texts_;
    bool fontFailed_ = false;
};

}  // namespace platform
