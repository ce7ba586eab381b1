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

#include "platform/render/DrawList.h"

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

    struct Key;
    // What a Find answered, kept by a caller that asks the same frame after frame (a text widget): while no
    // text was released since (the cache's generation is the same), the entry it points at is alive, and
    // the same question is answered from it without searching the map. Only Find writes it.
    struct Lookup {
        TextPicture* picture = nullptr;
        const Key* key = nullptr;
        std::uint64_t generation = 0;  // 0: nothing kept
    };

    // The text rasterised in the colour rgb (0xRRGGBB). With `lookup`, answers from it while it holds, and
    // keeps the answer found in it otherwise.
    const TextPicture* Find(SDL_Renderer* renderer, const std::string& text, bool bold, int pixelSize,
                            int outlinePixels, int wrapPixels, Uint32 rgb, std::uint64_t drawCount,
                            Lookup* lookup = nullptr);
    void Evict(std::uint64_t drawCount, std::uint64_t afterFrames);
    // Bytes of pixels held by the text textures.
    std::size_t Bytes() const;
    // Releases every text texture; the fonts stay open.
    void ClearTextures();

  private:
    TTF_Font* Font(bool bold, int pixelSize, int outlinePixels);

  public:
    struct Key {
        std::string text;
        bool bold = false;
        int pixelSize = 0, outlinePixels = 0, wrapPixels = 0;
        Uint32 rgb = 0;
    };

  private:
    std::map<std::tuple<bool, int, int>, TTF_Font*> fonts_;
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
    // Changes, to a number no other cache has had, whenever a text is released.
    std::uint64_t generation_ = NewPictureSerial();
};

}  // namespace platform
