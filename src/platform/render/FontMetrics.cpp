/*
 * Measures UI text with SDL_ttf and remembers the answers. Pixels looks for the text and its
 * settings in sizes_ first; on a miss Open supplies the font, from fonts_ or from the font file,
 * and the measured size is stored for the next call. LinePixels goes through the same fonts but
 * remembers no result. When the library or a font file cannot be opened, the measurements that
 * need that font come back as zero. Fonts must be closed before the library is shut down, which
 * the destructor's order keeps.
 */
#include "platform/render/FontMetrics.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/render/Renderer.h"

namespace platform {

// Owns one SDL_ttf handle, so erasing an entry of fonts_ closes its font.
struct FontMetrics::Font {
    TTF_Font* font = nullptr;
    ~Font() {
        if (font) TTF_CloseFont(font);
    }
};

// Remembered sizes are kept up to this many; a layout asks about a few texts at a few sizes.
constexpr size_t kMaxRememberedSizes = 4096;

FontMetrics::FontMetrics() {
    initialised_ = TTF_Init() == 0;
    if (!initialised_) Log::Error(std::string("Font library failed: ") + TTF_GetError());
}

FontMetrics::~FontMetrics() {
    // TTF_CloseFont needs the library still running, so the fonts go before TTF_Quit.
    fonts_.clear();
    if (initialised_) TTF_Quit();
}

FontMetrics::Font* FontMetrics::Open(bool bold, int pixelSize, int outlinePixels) {
    auto key = std::make_tuple(bold, pixelSize, outlinePixels);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    // Checked after the search, so fonts opened before a failure are still served.
    if (!initialised_ || failed_) return nullptr;
    auto font = std::make_unique<Font>();
    font->font = TTF_OpenFont(UiFontPath(bold).c_str(), pixelSize);
    if (!font->font) {
        // One failed file stops the opening of further fonts, so the error is logged once and not
        // for each text measured.
        failed_ = true;
        Log::Error("Could not open the UI font " + UiFontPath(bold) + ": " + TTF_GetError());
        return nullptr;
    }
    // The outline is a state of the font handle, which is why its width is part of the key.
    if (outlinePixels > 0) TTF_SetFontOutline(font->font, outlinePixels);
    return (fonts_[key] = std::move(font)).get();
}

Vec2 FontMetrics::Pixels(const std::string& text, bool bold, int pixelSize, int outlinePixels,
                         int wrapPixels) {
    if (text.empty()) return {0, 0};
    pixelSize = std::max(1, pixelSize);
    auto key = std::make_tuple(text, bold, pixelSize, outlinePixels, wrapPixels);
    if (auto it = sizes_.find(key); it != sizes_.end()) return it->second;
    Font* font = Open(bold, pixelSize, outlinePixels);
    if (!font) return {0, 0};
    Vec2 size{0, 0};
    if (wrapPixels > 0) {
        // The wrapped picture itself: its line breaks are the renderer's.
        SDL_Color white{255, 255, 255, 255};
        if (SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font->font, text.c_str(), white,
                                                                  static_cast<Uint32>(wrapPixels))) {
            size = {static_cast<float>(surface->w), static_cast<float>(surface->h)};
            SDL_FreeSurface(surface);
        }
    } else {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(font->font, text.c_str(), &w, &h) == 0)
            size = {static_cast<float>(w), static_cast<float>(h)};
    }
    // The whole map is dropped when full; sizes still in use are measured again on their next
    // call.
    if (sizes_.size() >= kMaxRememberedSizes) sizes_.clear();
    sizes_[key] = size;
    return size;
}

float FontMetrics::LinePixels(bool bold, int pixelSize) {
    Font* font = Open(bold, std::max(1, pixelSize), 0);
    return font ? static_cast<float>(TTF_FontLineSkip(font->font)) : 0;
}

}  // namespace platform
