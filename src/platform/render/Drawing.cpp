// Shapes and tinted textures on the renderer's target.
#include <algorithm>
#include <cmath>
#include <vector>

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
    std::vector<SDL_Vertex> vertices;
    SDL_FPoint center{rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f};
    vertices.push_back({center, c, {0, 0}});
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
            vertices.push_back({p, c, {0, 0}});
        }
    }
    std::vector<int> indices;
    int rim = static_cast<int>(vertices.size()) - 1;
    for (int i = 0; i < rim; ++i) {
        indices.push_back(0);
        indices.push_back(1 + i);
        indices.push_back(1 + (i + 1) % rim);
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
