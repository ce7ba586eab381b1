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

// A colour with the rounded rectangle's coverage as alpha, four samples a pixel along the rim.
SDL_Surface* RoundedRectSurface(int width, int height, float radius, Uint32 rgb) {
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
            pixels[x] = (static_cast<Uint32>(std::lround(cover * 255.0f)) << 24) | rgb;
        }
    }
    return surface;
}

}  // namespace

void Renderer::Impl::FillRoundedRect(const SDL_FRect& rect, float radius, Color color) {
    if (rect.w <= 0 || rect.h <= 0) return;
    radius = std::clamp(radius, 0.0f, std::min(rect.w, rect.h) * 0.5f);
    SDL_Color c{ColorByte(color.r), ColorByte(color.g), ColorByte(color.b), ColorByte(color.a)};
    if (radius < 0.5f && c.a < 255 && rect.w * rect.h >= 4096 && !SDL_MUSTLOCK(canvas)) {
        BlendFill(rect, c);
        return;
    }
    if (radius < 0.5f) {
        SDL_SetRenderDrawBlendMode(renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer, &rect);
        return;
    }
    // Rasterised once per size and colour (so drawing it needs no tint): the software renderer's own
    // triangles are slow and have no smooth rim.
    SDL_Rect at{static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
                std::max(1, static_cast<int>(std::lround(rect.w))),
                std::max(1, static_cast<int>(std::lround(rect.h)))};
    Uint32 rgb = (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
    auto key = std::make_tuple(at.w, at.h, static_cast<int>(std::lround(radius * 4)), rgb);
    Shape& shape = shapes[key];
    if (!shape.texture) {
        if (SDL_Surface* surface =
                RoundedRectSurface(at.w, at.h, static_cast<float>(std::get<2>(key)) * 0.25f, rgb)) {
            shape.texture = SDL_CreateTextureFromSurface(renderer, surface);
            SDL_FreeSurface(surface);
        }
        if (!shape.texture) return;
        SDL_SetTextureBlendMode(shape.texture, SDL_BLENDMODE_BLEND);
    }
    shape.lastUsed = drawCount;
    SDL_SetTextureAlphaMod(shape.texture, c.a);
    SDL_RenderCopy(renderer, shape.texture, nullptr, &at);
}

void Renderer::Impl::BlendFill(const SDL_FRect& rect, SDL_Color c) {
    SDL_RenderFlush(renderer);  // earlier drawing lands first
    SDL_Rect area{static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
                  static_cast<int>(std::lround(rect.w)), static_cast<int>(std::lround(rect.h))};
    SDL_Rect shown;
    if (!SDL_IntersectRect(&area, &clipRect, &shown)) return;
    // Two channels a word: each 16-bit lane holds a channel times 255 at most.
    const Uint32 alpha = c.a, keep = 255 - alpha;
    const Uint32 sourceEven = ((Uint32{c.r} << 16) | c.b) * alpha;
    const Uint32 sourceOdd = Uint32{c.g} * alpha;
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(canvas->pixels) +
                                              static_cast<size_t>(y) * static_cast<size_t>(canvas->pitch));
        for (int x = shown.x; x < shown.x + shown.w; ++x) {
            Uint32 p = row[x];
            Uint32 even = (p & 0x00FF00FFu) * keep + sourceEven + 0x00800080u;
            Uint32 odd = ((p >> 8) & 0x00FF00FFu) * keep + sourceOdd + 0x00800080u;
            even = ((even + ((even >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;  // divided by 255
            odd = ((odd + ((odd >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
            row[x] = 0xFF000000u | (odd << 8) | even;
        }
    }
}

void Renderer::Impl::DrawTextureTinted(SDL_Texture* texture, const SDL_FRect& dst, Color color) {
    SDL_SetTextureColorMod(texture, ColorByte(color.r), ColorByte(color.g), ColorByte(color.b));
    SDL_SetTextureAlphaMod(texture, ColorByte(color.a));
    SDL_RenderCopyF(renderer, texture, nullptr, &dst);
}

void Renderer::Impl::SetClip(const ScreenRect& clip) {
    SDL_FRect pixels = ToCanvas(clip);
    clipRect = {0, 0, canvas->w, canvas->h};
    if (pixels.x <= 0 && pixels.y <= 0 && pixels.x + pixels.w >= static_cast<float>(canvas->w) &&
        pixels.y + pixels.h >= static_cast<float>(canvas->h)) {
        SDL_RenderSetClipRect(renderer, nullptr);
        return;
    }
    SDL_Rect rect{static_cast<int>(std::floor(pixels.x)), static_cast<int>(std::floor(pixels.y)),
                  static_cast<int>(std::ceil(pixels.w)), static_cast<int>(std::ceil(pixels.h))};
    SDL_RenderSetClipRect(renderer, &rect);
    SDL_Rect shown;
    clipRect = SDL_IntersectRect(&rect, &clipRect, &shown) ? shown : SDL_Rect{0, 0, 0, 0};
}

void Renderer::Impl::DrawTransformed(const SDL_Surface& pixels, SDL_Surface& target, const SDL_Rect& bounds,
                                     const SDL_FRect& dst, float angleDegrees, SDL_FPoint pivot, Color color,
                                     bool smooth) {
    if (dst.w <= 0 || dst.h <= 0 || pixels.w <= 0 || pixels.h <= 0 || color.a <= 0) return;
    // Onto the canvas, earlier drawing must land first; any other target starts transparent.
    const bool onCanvas = &target == canvas;
    if (onCanvas) SDL_RenderFlush(renderer);
    const float radians = angleDegrees * static_cast<float>(M_PI) / 180.0f;
    // On screen (y down) a counter-clockwise turn by a maps (x, y) to (x cos a + y sin a, -x sin a + y cos
    // a).
    const float c = std::cos(radians), s = std::sin(radians);
    const float originX = dst.x + pivot.x, originY = dst.y + pivot.y;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (SDL_FPoint corner :
         {SDL_FPoint{-pivot.x, -pivot.y}, SDL_FPoint{dst.w - pivot.x, -pivot.y},
          SDL_FPoint{-pivot.x, dst.h - pivot.y}, SDL_FPoint{dst.w - pivot.x, dst.h - pivot.y}}) {
        float x = originX + corner.x * c + corner.y * s, y = originY - corner.x * s + corner.y * c;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    int x0 = std::max(bounds.x, static_cast<int>(std::floor(minX)));
    int y0 = std::max(bounds.y, static_cast<int>(std::floor(minY)));
    int x1 = std::min(bounds.x + bounds.w, static_cast<int>(std::ceil(maxX)));
    int y1 = std::min(bounds.y + bounds.h, static_cast<int>(std::ceil(maxY)));
    if (x0 >= x1 || y0 >= y1 || SDL_MUSTLOCK(&target)) return;
    // The inverse turn takes a canvas pixel's centre back to the picture: texels per canvas pixel.
    const float texelsX = static_cast<float>(pixels.w) / dst.w,
                texelsY = static_cast<float>(pixels.h) / dst.h;
    const float duX = c * texelsX, dvX = s * texelsY;  // one pixel to the right
    // Tints in 16.16 fixed point: colour channels also carry the tint's alpha (the result is premultiplied).
    const Uint32 tintAlpha = static_cast<Uint32>(ColorByte(color.a));
    const Uint32 tint[4] = {static_cast<Uint32>(ColorByte(color.b)) * tintAlpha * 65536u / (255u * 255u),
                            static_cast<Uint32>(ColorByte(color.g)) * tintAlpha * 65536u / (255u * 255u),
                            static_cast<Uint32>(ColorByte(color.r)) * tintAlpha * 65536u / (255u * 255u),
                            tintAlpha * 65536u / 255u};
    const int w = pixels.w, h = pixels.h;
    const auto* base = static_cast<const std::uint8_t*>(pixels.pixels);
    const size_t pitch = static_cast<size_t>(pixels.pitch);
    auto texel = [&](int x, int y) -> Uint32 {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return reinterpret_cast<const Uint32*>(base + static_cast<size_t>(y) * pitch)[x];
    };
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(target.pixels) +
                                              static_cast<size_t>(y) * static_cast<size_t>(target.pitch));
        float px = static_cast<float>(x0) + 0.5f - originX, py = static_cast<float>(y) + 0.5f - originY;
        float u = (px * c - py * s + pivot.x) * texelsX;
        float v = (px * s + py * c + pivot.y) * texelsY;
        for (int x = x0; x < x1; ++x, u += duX, v += dvX) {
            if (u <= -1 || v <= -1 || u >= static_cast<float>(w) + 1 || v >= static_cast<float>(h) + 1)
                continue;
            // Premultiplied B, G, R and coverage A of the sample, 8.8 fixed point.
            Uint32 sum[4] = {0, 0, 0, 0};
            if (smooth) {
                float fu = u - 0.5f, fv = v - 0.5f;
                int iu = static_cast<int>(fu + 1) - 1, iv = static_cast<int>(fv + 1) - 1;  // floor above -1
                Uint32 wu = static_cast<Uint32>((fu - static_cast<float>(iu)) * 256.0f);
                Uint32 wv = static_cast<Uint32>((fv - static_cast<float>(iv)) * 256.0f);
                Uint32 t[4];
                if (iu >= 0 && iv >= 0 && iu + 1 < w && iv + 1 < h) {
                    const auto* top =
                        reinterpret_cast<const Uint32*>(base + static_cast<size_t>(iv) * pitch) + iu;
                    const auto* bottom =
                        reinterpret_cast<const Uint32*>(reinterpret_cast<const std::uint8_t*>(top) + pitch);
                    t[0] = top[0], t[1] = top[1], t[2] = bottom[0], t[3] = bottom[1];
                } else {
                    t[0] = texel(iu, iv), t[1] = texel(iu + 1, iv), t[2] = texel(iu, iv + 1),
                    t[3] = texel(iu + 1, iv + 1);
                }
                const Uint32 weight[4] = {(256 - wu) * (256 - wv) >> 8, wu * (256 - wv) >> 8,
                                          (256 - wu) * wv >> 8, wu * wv >> 8};
                for (int k = 0; k < 4; ++k) {
                    Uint32 a = (t[k] >> 24) * weight[k];  // up to 255 * 256
                    sum[3] += a;
                    sum[0] += (t[k] & 0xFF) * a >> 8;
                    sum[1] += ((t[k] >> 8) & 0xFF) * a >> 8;
                    sum[2] += ((t[k] >> 16) & 0xFF) * a >> 8;
                }
            } else {
                Uint32 t = texel(static_cast<int>(u + 1) - 1, static_cast<int>(v + 1) - 1);
                Uint32 a = (t >> 24) << 8;
                sum[3] = a;
                sum[0] = (t & 0xFF) * a >> 8;
                sum[1] = ((t >> 8) & 0xFF) * a >> 8;
                sum[2] = ((t >> 16) & 0xFF) * a >> 8;
            }
            if (sum[3] < 256) continue;
            Uint32 alpha = (sum[3] >> 8) * tint[3] >> 16;  // 0..255
            if (alpha == 0) continue;
            if (!onCanvas) {
                // Straight alpha on a transparent picture.
                Uint32 out = alpha << 24;
                for (int k = 0; k < 3; ++k)
                    out |= std::min(((sum[k] >> 8) * tint[k] >> 16) * 255u / alpha, 255u) << (8 * k);
                row[x] = out;
                continue;
            }
            Uint32 under = row[x];
            Uint32 keep = 255 - alpha;
            Uint32 out = 0xFF000000u;
            for (int k = 0; k < 3; ++k) {
                Uint32 source = (sum[k] >> 8) * tint[k] >> 16;
                Uint32 below = (under >> (8 * k)) & 0xFF;
                Uint32 value = source + ((below * keep + 128) * 257 >> 16);
                out |= std::min(value, 255u) << (8 * k);
            }
            row[x] = out;
        }
    }
}

void Renderer::Impl::Downsample() {
    if (wholeScale <= 1) {
        // Between whole scales each frame pixel blends the canvas pixels nearest its centre.
        SDL_SoftStretchLinear(canvas, nullptr, frame, nullptr);
        return;
    }
    const int across = wholeScale, down = wholeScale;
    const Uint32 samples = static_cast<Uint32>(across * down);
    // Two channels a word: each 16-bit lane holds the sum of at most 16 bytes.
    const Uint32 reciprocal = (1u << 16) / samples + 1;
    for (int y = 0; y < frame->h; ++y) {
        auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(frame->pixels) +
                                              static_cast<size_t>(y) * frame->pitch);
        const auto* first =
            static_cast<const std::uint8_t*>(canvas->pixels) + static_cast<size_t>(y * down) * canvas->pitch;
        for (int x = 0; x < frame->w; ++x) {
            Uint32 evenSum = 0, oddSum = 0;
            for (int row = 0; row < down; ++row) {
                const auto* in =
                    reinterpret_cast<const Uint32*>(first + static_cast<size_t>(row) * canvas->pitch) +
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
