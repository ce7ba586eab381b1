// Shapes and tinted textures on the renderer's target.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/render/RendererImpl.h"
#include "platform/ui/RectMath.h"

namespace platform {

Uint8 ColorByte(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

void Renderer::Impl::FillRoundedRect(const SDL_FRect& rect, float radius, Color color) {
    if (rect.w <= 0 || rect.h <= 0) return;
    radius = std::clamp(radius, 0.0f, std::min(rect.w, rect.h) * 0.5f);
    SDL_Color c{ColorByte(color.r), ColorByte(color.g), ColorByte(color.b), ColorByte(color.a)};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    if (radius < 0.5f) {
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer, &rect);
        return;
    }
    // A fan around the centre through the four corner arcs.
    constexpr int kArcSteps = 8;
    constexpr int kRim = 4 * (kArcSteps + 1);
    std::array<SDL_Vertex, 1 + kRim> vertices;
    SDL_FPoint center{rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f};
    vertices[0] = {center, c, {0, 0}};
    int count = 1;
    const SDL_FPoint corners[4] = {{rect.x + rect.w - radius, rect.y + radius},
                                   {rect.x + rect.w - radius, rect.y + rect.h - radius},
                                   {rect.x + radius, rect.y + rect.h - radius},
                                   {rect.x + radius, rect.y + radius}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int step = 0; step <= kArcSteps; ++step) {
            float angle = static_cast<float>(M_PI) * 0.5f *
                          (static_cast<float>(corner) - 1.0f + static_cast<float>(step) / kArcSteps);
            SDL_FPoint p{corners[corner].x + radius * std::cos(angle),
                         corners[corner].y + radius * std::sin(angle)};
            vertices[static_cast<size_t>(count++)] = {p, c, {0, 0}};
        }
    }
    std::array<int, 3 * kRim> indices;
    for (int i = 0; i < kRim; ++i) {
        indices[static_cast<size_t>(3 * i)] = 0;
        indices[static_cast<size_t>(3 * i + 1)] = 1 + i;
        indices[static_cast<size_t>(3 * i + 2)] = 1 + (i + 1) % kRim;
    }
    SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

void Renderer::Impl::DrawTextureTinted(SDL_Texture* texture, const SDL_FRect& dst, Color color) {
    SDL_SetTextureColorMod(texture, ColorByte(color.r), ColorByte(color.g), ColorByte(color.b));
    SDL_SetTextureAlphaMod(texture, ColorByte(color.a));
    SDL_RenderCopyF(renderer, texture, nullptr, &dst);
}

void Renderer::Impl::SetClip(const ScreenRect& clip, int width, int height) {
    if (clip.x <= 0 && clip.y <= 0 && clip.Right() >= static_cast<float>(width) &&
        clip.Bottom() >= static_cast<float>(height)) {
        SDL_RenderSetClipRect(renderer, nullptr);
        return;
    }
    SDL_Rect rect{static_cast<int>(std::floor(clip.x)), static_cast<int>(std::floor(clip.y)),
                  static_cast<int>(std::ceil(clip.width)), static_cast<int>(std::ceil(clip.height))};
    SDL_RenderSetClipRect(renderer, &rect);
}

}  // namespace platform
