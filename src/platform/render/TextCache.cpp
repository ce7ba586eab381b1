/*
 * Turns strings into SDL textures and hands the same texture back while the same text, style, wrap
 * width and colour are asked for. Find tries the caller's Lookup, then the map, and only then
 * rasterises with a handle from Font. Evict and ClearTextures change generation_ when they release
 * entries, which stops kept Lookups from matching before their pointers are followed.
 */
#include "platform/render/TextCache.h"

#include "platform/core/Log.h"
#include "platform/render/DrawList.h"
#include "platform/render/Renderer.h"

namespace platform {

// TTF_CloseFont needs SDL_ttf still running, so the cache must be destroyed before TTF_Quit.
TextCache::~TextCache() {
    ClearTextures();
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
}

TTF_Font* TextCache::Font(bool bold, int pixelSize, int outlinePixels) {
    auto key = std::make_tuple(bold, pixelSize, outlinePixels);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    // One failed open stops later opens in either weight, so the error is logged once; fonts
    // already open are still found above.
    if (fontFailed_) return nullptr;
    TTF_Font* font = TTF_OpenFont(UiFontPath(bold).c_str(), pixelSize);
    if (!font) {
        fontFailed_ = true;
        Log::Error("Could not open the UI font " + UiFontPath(bold) + ": " + TTF_GetError());
        return nullptr;
    }
    // The outline is state of the font handle itself, hence its place in the key.
    if (outlinePixels > 0) TTF_SetFontOutline(font, outlinePixels);
    fonts_[key] = font;
    return font;
}

const TextCache::TextPicture* TextCache::Find(SDL_Renderer* renderer, const std::string& text, bool bold,
                                              int pixelSize, int outlinePixels, int wrapPixels, Uint32 rgb,
                                              std::uint64_t drawCount, Lookup* lookup) {
    // Compared before the key is read, because both pointers dangle once their entry is released.
    if (lookup && lookup->generation == generation_) {
        const Key& key = *lookup->key;
        if (key.bold == bold && key.pixelSize == pixelSize && key.outlinePixels == outlinePixels &&
            key.wrapPixels == wrapPixels && key.rgb == rgb && key.text == text) {
            // Without this stamp, Evict would release a text that is drawn every frame through its
            // Lookup.
            lookup->picture->lastUsed = drawCount;
            return lookup->picture;
        }
    }
    // Emptied first, so the failure returns below leave nothing kept.
    if (lookup) *lookup = {};
    auto it = texts_.find(KeyView{text, bold, pixelSize, outlinePixels, wrapPixels, rgb});
    if (it == texts_.end()) {
        TTF_Font* font = Font(bold, pixelSize, outlinePixels);
        if (!font) return nullptr;
        // Rasterised in its colour, so drawing it needs no tint (the software renderer's tinted blend is
        // slow).
        SDL_Color color{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb),
                        255};
        SDL_Surface* surface =
            wrapPixels > 0
                ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), color, static_cast<Uint32>(wrapPixels))
                : TTF_RenderUTF8_Blended(font, text.c_str(), color);
        if (!surface) return nullptr;
        TextPicture entry;
        entry.texture = SDL_CreateTextureFromSurface(renderer, surface);
        entry.serial = NewPictureSerial();
        entry.width = surface->w;
        entry.height = surface->h;
        SDL_FreeSurface(surface);
        if (!entry.texture) return nullptr;
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        // Map nodes stay put on insertion, so pointers in other Lookups remain valid and
        // generation_ need not change.
        it = texts_.emplace(Key{text, bold, pixelSize, outlinePixels, wrapPixels, rgb}, entry).first;
    }
    it->second.lastUsed = drawCount;
    if (lookup) *lookup = {&it->second, &it->first, generation_};
    return &it->second;
}

// With drawCount 100 and afterFrames 60, a text last used at 40 stays and one at 39 goes. The
// subtraction is unsigned, so drawCount must not run backwards.
void TextCache::Evict(std::uint64_t drawCount, std::uint64_t afterFrames) {
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (drawCount - it->second.lastUsed > afterFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
            generation_ = NewPictureSerial();
        } else {
            ++it;
        }
    }
}

std::size_t TextCache::Bytes() const {
    std::size_t bytes = 0;
    // Counts four bytes a pixel: 200 by 50 gives 40000.
    for (const auto& [key, text] : texts_) bytes += static_cast<std::size_t>(text.width) * text.height * 4;
    return bytes;
}

void TextCache::ClearTextures() {
    for (auto& [key, text] : texts_) SDL_DestroyTexture(text.texture);
    texts_.clear();
    generation_ = NewPictureSerial();
}

}  // namespace platform
