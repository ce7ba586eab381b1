// Shapes and tinted textures on the renderer's target.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "platform/render/RendererImpl.h"
#include "platform/ui/RectMath.h"

namespace platform {

Uint8 ColorByte(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

namespace {

// White with the rounded rectangle's coverage as alpha, four samples a pixel along the rim.
SDL_Surface* RoundedRectSurface(int width, int height, float radius) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    auto coverage = [&](float x, float y) {
        float cx = std::clamp(x, radius, static_cast<float>(width) - radius);
        float cy = std::clamp(y, radius, static_cast<float>(height) - radius);
        float dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= radius * radius ? 1.0f : 0.0f;
    };
    for (int row = 0; row < height; ++row) {
        auto* pixels = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 static_cast<size_t>(row) * surface->pitch);
        float y = static_cast<float>(row);
        for (int x = 0; x < width; ++x) {
            float fx = static_cast<float>(x);
            float cover = 1;
            bool nearCorner = (fx < radius || fx > static_cast<float>(width) - radius - 1) &&
                              (y < radius || y > static_cast<float>(height) - radius - 1);
            if (nearCorner)
                cover = (coverage(fx + 0.25f, y + 0.25f) + coverage(fx + 0.75f, y + 0.25f) +
                         coverage(fx + 0.25f, y + 0.75f) + coverage(fx + 0.75f, y + 0.75f)) *
                        0.25f;
            pixels[x] = (static_cast<Uint32>(std::lround(cover * 255.0f)) << 24) | 0x00FFFFFFu;
        }
    }
    return surface;
}

}  // namespace

void Renderer::Impl::FillRoundedRect(const SDL_FRect& rect, float radius, Color color) {
    if (rect.w <= 0 || rect.h <= 0) return;
    radius = std::clamp(radius, 0.0f, std::min(rect.w, rect.h) * 0.5f);
    SDL_Color c{ColorByte(color.r), ColorByte(color.g), ColorByte(color.b), ColorByte(color.a)};
    if (radius < 0.5f) {
        SDL_SetRenderDrawBlendMode(renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer, &rect);
        return;
    }
    // Rasterised once per size: the software renderer's own triangles are slow and have no smooth rim.
    SDL_Rect at{static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
                std::max(1, static_cast<int>(std::lround(rect.w))), std::max(1, static_cast<int>(std::lround(rect.h)))};
    auto key = std::make_tuple(at.w, at.h, static_cast<int>(std::lround(radius * 4)));
    Shape& shape = shapes[key];
    if (!shape.texture) {
        if (SDL_Surface* surface = RoundedRectSurface(at.w, at.h, static_cast<float>(std::get<2>(key)) * 0.25f)) {
            shape.texture = SDL_CreateTextureFromSurface(renderer, surface);
            SDL_FreeSurface(surface);
        }
        if (!shape.texture) return;
        SDL_SetTextureBlendMode(shape.texture, SDL_BLENDMODE_BLEND);
    }
    shape.lastUsed = drawCount;
    SDL_SetTextureColorMod(shape.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(shape.texture, c.a);
    SDL_RenderCopy(renderer, shape.texture, nullptr, &at);
}

void Renderer::Impl::DrawTextureTinted(SDL_Texture* texture, const SDL_FRect& dst, Color color) {
    SDL_SetTextureColorMod(texture, ColorByte(color.r), ColorByte(color.g), ColorByte(color.b));
    SDL_SetTextureAlphaMod(texture, ColorByte(color.a));
    SDL_RenderCopyF(renderer, texture, nullptr, &dst);
}

void Renderer::Impl::SetClip(const ScreenRect& clip) {
    SDL_FRect pixels = ToCanvas(clip);
    if (pixels.x <= 0 && pixels.y <= 0 && pixels.x + pixels.w >= static_cast<float>(canvas->w) &&
        pixels.y + pixels.h >= static_cast<float>(canvas->h)) {
        SDL_RenderSetClipRect(renderer, nullptr);
        return;
    }
    SDL_Rect rect{static_cast<int>(std::floor(pixels.x)), static_cast<int>(std::floor(pixels.y)),
                  static_cast<int>(std::ceil(pixels.w)), static_cast<int>(std::ceil(pixels.h))};
    SDL_RenderSetClipRect(renderer, &rect);
}

void Renderer::Impl::Downsample() {
    const int across = grid.across, down = grid.down;
    const Uint32 samples = static_cast<Uint32>(across * down);
    // Two channels a word: each 16-bit lane holds the sum of at most 16 bytes.
    const Uint32 reciprocal = (1u << 16) / samples + 1;
    for (int y = 0; y < frame->h; ++y) {
        auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(frame->pixels) +
                                              static_cast<size_t>(y) * frame->pitch);
        const auto* first = static_cast<const std::uint8_t*>(canvas->pixels) +
                            static_cast<size_t>(y * down) * canvas->pitch;
        for (int x = 0; x < frame->w; ++x) {
            Uint32 evenSum = 0, oddSum = 0;
            for (int row = 0; row < down; ++row) {
                const auto* in = reinterpret_cast<const Uint32*>(first + static_cast<size_t>(row) * canvas->pitch) +
                                 static_cast<size_t>(x * across);
                for (int column = 0; column < across; ++column) {
                    evenSum += in[column] & 0x00FF00FFu;
                    oddSum += (in[column] >> 8) & 0x00FF00FFu;
                }
            }
            Uint32 b = ((evenSum & 0xFFFFu) * reciprocal) >> 16;
            Uint32 r = ((evenSum >> 16) * reciprocal) >> 16;
            Uint32 g = ((oddSum & 0xFFFFu) * reciprocal) >> 16;
            Uint32 a = ((oddSum >> 16) * reciprocal) >> 16;
            out[x] = (std::min(a, 255u) << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) |
                     std::min(b, 255u);
        }
    }
}

}  // namespace platform
