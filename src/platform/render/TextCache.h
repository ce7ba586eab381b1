// Fonts and rasterised texts: each text is rasterised once per size, outline and wrap width, and its texture
// released when unused for a while.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

namespace platform {

class TextCache {
  public:
    struct TextPicture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t lastUsed = 0;
        std::uint64_t serial = 0;  // this texture's own number (NewPictureSerial)
    };

    TextCache() = default;
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    ~TextCache();

    // The text rasterised in the colour rgb (0xRRGGBB).
    const TextPicture* Find(SDL_Renderer* renderer, const std::string& text, bool bold, int pixelSize,
                            int outlinePixels, int wrapPixels, Uint32 rgb, std::uint64_t drawCount);
    void Evict(std::uint64_t drawCount, std::uint64_t afterFrames);
    // Bytes of pixels held by the text textures.
    std::size_t Bytes() const;
    // Releases every text texture; the fonts stay open.
    void ClearTextures();

  private:
    TTF_Font* Font(bool bold, int pixelSize, int outlinePixels);

    std::map<std::tuple<bool, int, int>, TTF_Font*> fonts_;
    struct Key {
        std::string text;
        bool bold = false;
        int pixelSize = 0, outlinePixels = 0, wrapPixels = 0;
        Uint32 rgb = 0;
    };
    struct KeyView {
        std::string_view text;
        bool bold = false;
        int pixelSize = 0, outlinePixels = 0, wrapPixels = 0;
        Uint32 rgb = 0;
    };
    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            if (int order = std::string_view(a.text).compare(b.text); order != 0) return order < 0;
            return std::tie(a.bold, a.pixelSize, a.outlinePixels, a.wrapPixels, a.rgb) <
                   std::tie(b.bold, b.pixelSize, b.outlinePixels, b.wrapPixels, b.rgb);
        }
    };
    std::map<Key, TextPicture, KeyLess> texts_;
    bool fontFailed_ = false;
};

}  // namespace platform
