// Shapes and tinted textures on the renderer's target.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "platform/render/RendererImpl.h"
#include "platform/render/TransformSpans.h"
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
    if (c.a == 0) return;
    if (radius < 0.5f) {
        DrawOp op;
        op.kind = c.a < 255 && rect.w * rect.h >= 4096 && !SDL_MUSTLOCK(canvas) ? DrawOp::Kind::BlendFill
                                                                                : DrawOp::Kind::Fill;
        op.blend = c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        op.rect = rect;
        op.color = c;
        Emit(op);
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
        shape.serial = NewPictureSerial();
    }
    shape.lastUsed = drawCount;
    EmitCopy(shape.texture, shape.serial, at.w, at.h,
             SDL_FRect{static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.w),
                       static_cast<float>(at.h)},
             SDL_Color{255, 255, 255, c.a}, SDL_BLENDMODE_BLEND, SDL_ScaleModeNearest);
}

void Renderer::Impl::BlendFill(const SDL_FRect& rect, SDL_Color c, const SDL_Rect& bounds) {
    SDL_RenderFlush(renderer);  // earlier drawing lands first
    SDL_Rect area{static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
                  static_cast<int>(std::lround(rect.w)), static_cast<int>(std::lround(rect.h))};
    SDL_Rect shown = RectIntersection(RectIntersection(area, bounds), SDL_Rect{0, 0, canvas->w, canvas->h});
    if (shown.w <= 0 || shown.h <= 0) return;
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

void Renderer::Impl::EmitTransformed(const PaddedTexels& texels, std::uint64_t serial, const SDL_FRect& rect,
                                     float angle, SDL_FPoint pivot, SDL_Color tint, bool smooth) {
    DrawOp op;
    op.kind = DrawOp::Kind::Transformed;
    op.texels = &texels;
    op.serial = serial;
    op.rect = rect;
    op.angle = angle;
    op.pivot = pivot;
    op.color = tint;
    op.smooth = smooth;
    Emit(op);
}

void Renderer::Impl::EmitCopy(SDL_Texture* texture, std::uint64_t serial, int width, int height,
                              const SDL_FRect& dst, SDL_Color tint, SDL_BlendMode blend, SDL_ScaleMode scale,
                              SDL_Rect content) {
    if (!texture || tint.a == 0) return;
    DrawOp op;
    op.kind = DrawOp::Kind::Copy;
    op.texture = texture;
    op.serial = serial;
    op.rect = dst;
    op.color = tint;
    op.blend = blend;
    op.scale = scale;
    // A copy at its own size lands on the same pixels however it is clipped; a scaled one does not.
    op.exact = dst.w == static_cast<float>(width) && dst.h == static_cast<float>(height);
    if (op.exact) op.content = content;
    Emit(op);
}

void CopyPixels(const SDL_Surface& from, SDL_Surface& to, const SDL_Rect& rect) {
    SDL_Rect r =
        RectIntersection(RectIntersection(rect, SDL_Rect{0, 0, from.w, from.h}), SDL_Rect{0, 0, to.w, to.h});
    for (int y = r.y; y < r.y + r.h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(to.pixels) + static_cast<size_t>(y) * to.pitch +
                        static_cast<size_t>(r.x) * 4,
                    static_cast<const std::uint8_t*>(from.pixels) + static_cast<size_t>(y) * from.pitch +
                        static_cast<size_t>(r.x) * 4,
                    static_cast<size_t>(r.w) * 4);
}

void Renderer::Impl::Emit(DrawOp op) {
    op.owner = opOwner;
    op.ordinal = opOrdinal++;
    op.clip = opClip;
    drawing.Add(op);
}

namespace {

// An operation's tint as our own scaler takes it.
Color OpColor(const DrawOp& op) {
    return Color{op.color.r / 255.0f, op.color.g / 255.0f, op.color.b / 255.0f, op.color.a / 255.0f};
}

}  // namespace

void Renderer::Impl::Paint(const DrawOp& op, const SDL_Rect& area) {
    SDL_Rect clip = RectIntersection(op.clip, area);
    if (clip.w <= 0 || clip.h <= 0) return;
    switch (op.kind) {
        case DrawOp::Kind::Fill:
            SDL_RenderSetClipRect(renderer, &clip);
            SDL_SetRenderDrawBlendMode(renderer, op.blend);
            SDL_SetRenderDrawColor(renderer, op.color.r, op.color.g, op.color.b, op.color.a);
            SDL_RenderFillRectF(renderer, &op.rect);
            return;
        case DrawOp::Kind::BlendFill:
            BlendFill(op.rect, op.color, clip);
            return;
        case DrawOp::Kind::Copy:
        case DrawOp::Kind::CopyTurned:
            SDL_RenderSetClipRect(renderer, &clip);
            SDL_SetTextureBlendMode(op.texture, op.blend);
            SDL_SetTextureScaleMode(op.texture, op.scale);
            SDL_SetTextureColorMod(op.texture, op.color.r, op.color.g, op.color.b);
            SDL_SetTextureAlphaMod(op.texture, op.color.a);
            if (op.kind == DrawOp::Kind::Copy)
                SDL_RenderCopyF(renderer, op.texture, nullptr, &op.rect);
            else
                SDL_RenderCopyExF(renderer, op.texture, nullptr, &op.rect, op.angle, &op.pivot,
                                  SDL_FLIP_NONE);
            return;
        case DrawOp::Kind::Held:
            SDL_RenderFlush(renderer);
            CopyPixels(*op.pixels, *canvas, clip);
            return;
        case DrawOp::Kind::Transformed:
            if (op.texels && !(keepPoses && Resampled(op) && DrawPosed(op, clip)))
                DrawTransformed(*op.texels, clip, op.rect, op.angle, op.pivot, OpColor(op), op.smooth);
            return;
    }
}

void Renderer::Impl::SetClip(const ScreenRect& clip) {
    SDL_FRect pixels = ToCanvas(clip);
    SDL_Rect whole{0, 0, canvas->w, canvas->h};
    if (pixels.x <= 0 && pixels.y <= 0 && pixels.x + pixels.w >= static_cast<float>(canvas->w) &&
        pixels.y + pixels.h >= static_cast<float>(canvas->h)) {
        opClip = whole;
        return;
    }
    SDL_Rect rect{static_cast<int>(std::floor(pixels.x)), static_cast<int>(std::floor(pixels.y)),
                  static_cast<int>(std::ceil(pixels.w)), static_cast<int>(std::ceil(pixels.h))};
    opClip = RectIntersection(rect, whole);
}

namespace {

// Asks for the texel rows the area x0..x1 x y0..y1 samples (`rowAt` gives the bordered row a canvas point
// samples) to be brought into the cache before the rows are drawn. A picture drawn once a frame has
// usually left the cache since the last frame, and fetched as the rows reach it, its lines arrive one
// by one: asked for all at once, they arrive together.
template <class RowAt>
void PrefetchTexelRows(const PaddedTexels& source, int x0, int y0, int x1, int y1, RowAt rowAt) {
    float low = 1e30f, high = -1e30f;
    for (float x : {static_cast<float>(x0), static_cast<float>(x1)})
        for (float y : {static_cast<float>(y0), static_cast<float>(y1)}) {
            float row = rowAt(x, y);
            low = std::min(low, row), high = std::max(high, row);
        }
    const int rows = source.height + 2;
    const int first = std::clamp(static_cast<int>(std::floor(low)) - 1, 0, rows);
    const int last = std::clamp(static_cast<int>(std::ceil(high)) + 2, first, rows);
    const auto* at =
        reinterpret_cast<const char*>(source.texels.data() + static_cast<size_t>(first) * source.Stride());
    const auto* end =
        reinterpret_cast<const char*>(source.texels.data() + static_cast<size_t>(last) * source.Stride());
    for (; at < end; at += 64) __builtin_prefetch(at);
}

}  // namespace

TransformedBox BoxOf(const SDL_FRect& dst, float angleDegrees, SDL_FPoint pivot) {
    const float radians = angleDegrees * static_cast<float>(M_PI) / 180.0f;
    TransformedBox box;
    // On screen (y down) a counter-clockwise turn by a maps (x, y) to (x cos a + y sin a, -x sin a + y cos
    // a).
    box.c = std::cos(radians), box.s = std::sin(radians);
    const float originX = dst.x + pivot.x, originY = dst.y + pivot.y;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (SDL_FPoint corner :
         {SDL_FPoint{-pivot.x, -pivot.y}, SDL_FPoint{dst.w - pivot.x, -pivot.y},
          SDL_FPoint{-pivot.x, dst.h - pivot.y}, SDL_FPoint{dst.w - pivot.x, dst.h - pivot.y}}) {
        float x = originX + corner.x * box.c + corner.y * box.s,
              y = originY - corner.x * box.s + corner.y * box.c;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    box.left = static_cast<int>(std::floor(std::max(minX, -1e6f)));
    box.top = static_cast<int>(std::floor(std::max(minY, -1e6f)));
    box.right = static_cast<int>(std::ceil(std::min(maxX, 1e6f)));
    box.bottom = static_cast<int>(std::ceil(std::min(maxY, 1e6f)));
    return box;
}

namespace {

// Where transformed rows land: `pixels` is the pixel at canvas point (area.x, area.y) of rows `pitch` bytes
// apart, holding the canvas pixels of `area`.
struct SpanTarget {
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    SDL_Rect area{0, 0, 0, 0};
    enum class Out { OverCanvas, Premultiplied } out = Out::OverCanvas;
};

void TransformInto(const PaddedTexels& source, const SpanTarget& target, const SDL_Rect& bounds,
                   const SDL_FRect& dst, float angleDegrees, SDL_FPoint pivot, Color color, bool smooth) {
    const int w = source.width, h = source.height;
    if (dst.w <= 0 || dst.h <= 0 || w <= 0 || h <= 0 || color.a <= 0 || source.texels.empty()) return;
    const TransformedBox box = BoxOf(dst, angleDegrees, pivot);
    const float c = box.c, s = box.s;
    const float originX = dst.x + pivot.x, originY = dst.y + pivot.y;
    SDL_Rect area = RectIntersection(bounds, target.area);
    const int left = box.left;
    int x0 = std::max(area.x, left);
    int y0 = std::max(area.y, box.top);
    int x1 = std::min(area.x + area.w, box.right);
    int y1 = std::min(area.y + area.h, box.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    // The inverse turn takes a canvas pixel's centre back to the picture: texels per canvas pixel.
    const float texelsX = static_cast<float>(w) / dst.w, texelsY = static_cast<float>(h) / dst.h;
    // Texel positions in 16.16 fixed point on the bordered picture, stepped one pixel to the right.
    constexpr float kOne = 65536.0f;
    TransformRow row;
    row.texels = source.texels.data();
    row.stride = source.Stride();
    row.stepU = static_cast<std::int32_t>(std::lround(c * texelsX * kOne));
    row.stepV = static_cast<std::int32_t>(std::lround(s * texelsY * kOne));
    // A smooth sample blends the 2 x 2 texels around it, so its top-left one may be the border at either
    // end; a plain one reads the texel it falls in, border included.
    const std::int64_t spanU = static_cast<std::int64_t>(smooth ? w + 1 : w + 2) << 16;
    const std::int64_t spanV = static_cast<std::int64_t>(smooth ? h + 1 : h + 2) << 16;
    // Smooth: the sample at u - 0.5 in the picture is at u + 0.5 in the bordered one; plain: at u + 1.
    const float shift = smooth ? 0.5f : 1.0f;
    const Uint8 tintR = ColorByte(color.r), tintG = ColorByte(color.g), tintB = ColorByte(color.b);
    const Uint32 tintA = ColorByte(color.a);
    row.alphaScale = tintA + (tintA >> 7);
    row.tintScale[0] = Uint32{tintB} + (tintB >> 7u);
    row.tintScale[1] = Uint32{tintG} + (tintG >> 7u);
    row.tintScale[2] = Uint32{tintR} + (tintR >> 7u);
    const bool tinted = tintR != 255 || tintG != 255 || tintB != 255 || tintA != 255;
    const TransformSpanFunction span = target.out == SpanTarget::Out::Premultiplied
                                           ? PremultipliedTransformSpan(smooth, tinted)
                                           : ChooseTransformSpan(smooth, tinted, true);
    PrefetchTexelRows(source, x0, y0, x1, y1, [&](float x, float y) {
        return ((x - originX) * s + (y - originY) * c + pivot.y) * texelsY + shift;
    });
    for (int y = y0; y < y1; ++y) {
        // The target's row, from its own first pixel (canvas column target.area.x).
        auto* out = reinterpret_cast<Uint32*>(target.pixels + static_cast<size_t>(y - target.area.y) *
                                                                  static_cast<size_t>(target.pitch));
        // Each row is stepped from the picture's own left edge, wherever the area cuts it, so a pixel drawn
        // inside a part of the picture gets the very sample it gets when the picture is drawn whole.
        float px = static_cast<float>(left) + 0.5f - originX, py = static_cast<float>(y) + 0.5f - originY;
        float u = std::clamp((px * c - py * s + pivot.x) * texelsX + shift, -1e4f, 3e4f);
        float v = std::clamp((px * s + py * c + pivot.y) * texelsY + shift, -1e4f, 3e4f);
        const std::int64_t skipped = x0 - left;
        std::int64_t fu = std::lround(u * kOne) + skipped * row.stepU;
        std::int64_t fv = std::lround(v * kOne) + skipped * row.stepV;
        // Only the pixels whose samples fall on the picture: the rest of the row is left as it is.
        std::int64_t loU, hiU, loV, hiV;
        InsideSpan(fu, row.stepU, spanU, x1 - x0, loU, hiU);
        InsideSpan(fv, row.stepV, spanV, x1 - x0, loV, hiV);
        std::int64_t lo = std::max(loU, loV), hi = std::min(hiU, hiV);
        if (lo >= hi) continue;
        row.u = static_cast<std::int32_t>(fu + lo * row.stepU);
        row.v = static_cast<std::int32_t>(fv + lo * row.stepV);
        span(row, out + (x0 + lo - target.area.x), static_cast<int>(hi - lo));
    }
}

}  // namespace

void DrawPremultiplied(const PaddedTexels& source, PaddedTexels& into, const SDL_Rect& area,
                       const SDL_FRect& dst, float angleDegrees, SDL_FPoint pivot, Color color, bool smooth) {
    into.width = std::max(0, area.w);
    into.height = std::max(0, area.h);
    into.texels.assign(static_cast<std::size_t>(into.width + 2) * static_cast<std::size_t>(into.height + 2),
                       0);
    SpanTarget target;
    target.pixels = reinterpret_cast<std::uint8_t*>(into.texels.data() + into.Stride() + 1);
    target.pitch = into.Stride() * 4;
    target.area = area;
    target.out = SpanTarget::Out::Premultiplied;
    TransformInto(source, target, area, dst, angleDegrees, pivot, color, smooth);
    into.FindShown();
}

void Renderer::Impl::DrawTransformed(const PaddedTexels& source, const SDL_Rect& bounds, const SDL_FRect& dst,
                                     float angleDegrees, SDL_FPoint pivot, Color color, bool smooth) {
    if (SDL_MUSTLOCK(canvas)) return;
    // Earlier drawing must land first.
    SDL_RenderFlush(renderer);
    SpanTarget into;
    into.pixels = static_cast<std::uint8_t*>(canvas->pixels);
    into.pitch = canvas->pitch;
    into.area = {0, 0, canvas->w, canvas->h};
    into.out = SpanTarget::Out::OverCanvas;
    TransformInto(source, into, bounds, dst, angleDegrees, pivot, color, smooth);
}

std::size_t Renderer::Impl::PoseHash::operator()(const PoseKey& key) const {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull;
    auto mix = [&hash](std::uint64_t value) {
        hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
        hash *= 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    mix(reinterpret_cast<std::uintptr_t>(key.texels));
    mix(key.serial);
    mix(std::uint64_t{key.x} << 32 | key.y), mix(std::uint64_t{key.w} << 32 | key.h);
    mix(std::uint64_t{key.angle} << 32 | key.color), mix(std::uint64_t{key.pivotX} << 32 | key.pivotY);
    mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.clipX)) << 32 |
        static_cast<std::uint32_t>(key.clipY));
    mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.clipW)) << 32 |
        static_cast<std::uint32_t>(key.clipH));
    mix(key.smooth);
    return static_cast<std::size_t>(hash);
}

// Filtered, scaled or turned: each pixel's sample takes more than copying its own texel, so a pose met again
// is worth keeping (a shadow is scaled texel for texel without filtering, the cats are filtered).
bool Renderer::Impl::Resampled(const DrawOp& op) {
    return op.smooth || op.angle != 0 || op.rect.w != static_cast<float>(op.texels->width) ||
           op.rect.h != static_cast<float>(op.texels->height);
}

bool Renderer::Impl::DrawPosed(const DrawOp& op, const SDL_Rect& clip) {
    auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
    PoseKey key;
    key.texels = op.texels;
    key.serial = op.serial;
    key.x = bits(op.rect.x), key.y = bits(op.rect.y), key.w = bits(op.rect.w), key.h = bits(op.rect.h);
    key.angle = bits(op.angle), key.pivotX = bits(op.pivot.x), key.pivotY = bits(op.pivot.y);
    key.color = static_cast<std::uint32_t>(op.color.r) << 24 | static_cast<std::uint32_t>(op.color.g) << 16 |
                static_cast<std::uint32_t>(op.color.b) << 8 | op.color.a;
    key.clipX = op.clip.x, key.clipY = op.clip.y, key.clipW = op.clip.w, key.clipH = op.clip.h;
    key.smooth = op.smooth;
    auto found = posed.find(key);
    PosedPicture* entry = found != posed.end() ? &found->second : nullptr;
    if (!entry) {
        // A pose is made the second time it is met, in a later frame; the first time only its hash is noted,
        // in a slot that any other pose may take over (so poses met once, such as a burst of sparkles, cost
        // nothing to forget).
        const std::uint64_t hash = PoseHash{}(key);
        PoseSeen& seen = posesSeen[hash % posesSeen.size()];
        if (seen.hash != hash || seen.frame == drawCount) {
            seen = {hash, drawCount};
            return false;
        }
        const TransformedBox reach = BoxOf(op.rect, op.angle, op.pivot);
        SDL_Rect box = RectIntersection(
            RectIntersection(
                SDL_Rect{reach.left, reach.top, reach.right - reach.left, reach.bottom - reach.top}, op.clip),
            SDL_Rect{0, 0, canvas->w, canvas->h});
        if (box.w <= 0 || box.h <= 0) return false;
        // At most what the pose keeps (its texels and rows), whatever of the box shows.
        const std::size_t bytes =
            static_cast<std::size_t>(box.w + 2) * static_cast<std::size_t>(box.h + 2) * 4;
        if (!MakeRoomForPose(bytes)) {
            seen.frame = drawCount;
            return false;
        }
        seen = {};
        PosedPicture& made = FindOrReuse(posed, sparePosed, key, PosedPicture::Reset);
        DrawPremultiplied(*op.texels, poseDrawn, box, op.rect, op.angle, op.pivot, OpColor(op), op.smooth);
        made.Keep(poseDrawn, box.x, box.y);
        posedBytes += made.Bytes();
        entry = &made;
    }
    entry->lastUsed = drawCount;
    ++stats.posedDraws;
    CopyPose(*entry, clip);
    return true;
}

void Renderer::Impl::PosedPicture::Keep(const PaddedTexels& drawn, int atX, int atY) {
    x = atX, y = atY, width = drawn.width;
    // The picture's own texels of a row, the border left out.
    auto rowOf = [&drawn](int row) {
        return drawn.texels.data() + static_cast<std::size_t>(row + 1) * drawn.Stride() + 1;
    };
    rows.resize(static_cast<std::size_t>(drawn.height));
    std::uint32_t kept = 0;
    for (int row = 0; row < drawn.height; ++row) {
        const std::uint32_t* from = rowOf(row);
        int first = 0, end = drawn.width;
        while (first < end && from[first] == 0) ++first;
        while (end > first && from[end - 1] == 0) --end;
        rows[static_cast<std::size_t>(row)] = {kept, first, end - first};
        kept += static_cast<std::uint32_t>(end - first);
    }
    // Sized once, so a reused entry's storage serves when it is large enough.
    texels.resize(kept);
    for (int row = 0; row < drawn.height; ++row) {
        const Row& at = rows[static_cast<std::size_t>(row)];
        std::copy_n(rowOf(row) + at.first, at.count, texels.data() + at.offset);
    }
}

void Renderer::Impl::PosedPicture::Reset(PosedPicture& reused) {
    std::vector<std::uint32_t> keptTexels = std::move(reused.texels);
    std::vector<Row> keptRows = std::move(reused.rows);
    keptTexels.clear(), keptRows.clear();
    reused = {};
    reused.texels = std::move(keptTexels);
    reused.rows = std::move(keptRows);
}

void Renderer::Impl::CopyPose(const PosedPicture& pose, const SDL_Rect& clip) {
    if (SDL_MUSTLOCK(canvas)) return;
    // Earlier drawing must land first.
    SDL_RenderFlush(renderer);
    const SDL_Rect area = RectIntersection(
        RectIntersection(clip, SDL_Rect{pose.x, pose.y, pose.width, static_cast<int>(pose.rows.size())}),
        SDL_Rect{0, 0, canvas->w, canvas->h});
    if (area.w <= 0 || area.h <= 0) return;
    // A pose drawn once a frame has left the cache by the next: all its lines are asked for before any is
    // read, so that they arrive together rather than one by one. The rows' texels lie one after another, so
    // those of the area's rows are one stretch.
    const PosedPicture::Row& firstRow = pose.rows[static_cast<std::size_t>(area.y - pose.y)];
    const PosedPicture::Row& lastRow = pose.rows[static_cast<std::size_t>(area.y + area.h - 1 - pose.y)];
    const auto* at = reinterpret_cast<const char*>(pose.texels.data() + firstRow.offset);
    const auto* end = reinterpret_cast<const char*>(pose.texels.data() + lastRow.offset + lastRow.count);
    for (; at < end; at += 64) __builtin_prefetch(at);
    const CopyOverCanvasFunction copy = ChooseCopyOverCanvas();
    auto* pixels = static_cast<std::uint8_t*>(canvas->pixels);
    for (int y = area.y; y < area.y + area.h; ++y) {
        const PosedPicture::Row& row = pose.rows[static_cast<std::size_t>(y - pose.y)];
        // The part of the row's kept texels inside the area: canvas columns from..to.
        const int from = std::max(area.x, pose.x + row.first);
        const int to = std::min(area.x + area.w, pose.x + row.first + row.count);
        if (from >= to) continue;
        auto* out = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * canvas->pitch);
        copy(pose.texels.data() + row.offset + (from - pose.x - row.first), out + from, to - from);
    }
}

bool Renderer::Impl::MakeRoomForPose(std::size_t bytes) {
    while (posedBytes + bytes > kPosedBudgetBytes) {
        auto oldest = posed.end();
        for (auto it = posed.begin(); it != posed.end(); ++it)
            if (drawCount - it->second.lastUsed > kPoseReplaceFrames &&
                (oldest == posed.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        if (oldest == posed.end()) return false;
        posedBytes -= oldest->second.Bytes();
        ReleaseToSpares(posed, oldest, sparePosed, kSpareTurnedEntries);
    }
    return true;
}

void Renderer::Impl::EvictPosed(std::uint64_t afterFrames) {
    for (auto it = posed.begin(); it != posed.end();) {
        if (drawCount - it->second.lastUsed <= afterFrames) {
            ++it;
            continue;
        }
        posedBytes -= it->second.Bytes();
        it = ReleaseToSpares(posed, it, sparePosed, kSpareTurnedEntries);
    }
}

SDL_Rect Renderer::Impl::Downsample(const SDL_Rect& area) {
    if (wholeScale <= 1) {
        // Between whole scales each frame pixel blends the 2 x 2 canvas pixels nearest its centre: those of
        // the frame that read the area are made again.
        const float stepX = static_cast<float>(canvas->w) / static_cast<float>(frame->w);
        const float stepY = static_cast<float>(canvas->h) / static_cast<float>(frame->h);
        SDL_Rect out{static_cast<int>(std::floor(static_cast<float>(area.x - 1) / stepX)) - 1,
                     static_cast<int>(std::floor(static_cast<float>(area.y - 1) / stepY)) - 1, 0, 0};
        out.w = static_cast<int>(std::ceil(static_cast<float>(area.x + area.w + 1) / stepX)) + 1 - out.x;
        out.h = static_cast<int>(std::ceil(static_cast<float>(area.y + area.h + 1) / stepY)) + 1 - out.y;
        out = RectIntersection(out, SDL_Rect{0, 0, frame->w, frame->h});
        const int lastX = canvas->w - 1, lastY = canvas->h - 1;
        for (int y = out.y; y < out.y + out.h; ++y) {
            float sy =
                std::clamp((static_cast<float>(y) + 0.5f) * stepY - 0.5f, 0.0f, static_cast<float>(lastY));
            int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, lastY);
            Uint32 wy = static_cast<Uint32>((sy - static_cast<float>(y0)) * 256.0f);
            const auto* top = reinterpret_cast<const Uint32*>(
                static_cast<const std::uint8_t*>(canvas->pixels) + static_cast<size_t>(y0) * canvas->pitch);
            const auto* bottom = reinterpret_cast<const Uint32*>(
                static_cast<const std::uint8_t*>(canvas->pixels) + static_cast<size_t>(y1) * canvas->pitch);
            auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(frame->pixels) +
                                                  static_cast<size_t>(y) * frame->pitch);
            for (int x = out.x; x < out.x + out.w; ++x) {
                float sx = std::clamp((static_cast<float>(x) + 0.5f) * stepX - 0.5f, 0.0f,
                                      static_cast<float>(lastX));
                int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, lastX);
                Uint32 wx = static_cast<Uint32>((sx - static_cast<float>(x0)) * 256.0f);
                // Adding up to 256, so a flat area keeps its colour.
                const Uint32 w11 = wx * wy >> 8, w01 = wx - w11, w10 = wy - w11, w00 = 256 - wx - wy + w11;
                const Uint32 t00 = top[x0], t01 = top[x1], t10 = bottom[x0], t11 = bottom[x1];
                Uint32 rb = ((t00 & 0x00FF00FFu) * w00 + (t01 & 0x00FF00FFu) * w01 +
                             (t10 & 0x00FF00FFu) * w10 + (t11 & 0x00FF00FFu) * w11) >>
                                8 &
                            0x00FF00FFu;
                Uint32 g = (((t00 >> 8) & 0xFFu) * w00 + ((t01 >> 8) & 0xFFu) * w01 +
                            ((t10 >> 8) & 0xFFu) * w10 + ((t11 >> 8) & 0xFFu) * w11) >>
                               8 &
                           0xFFu;
                row[x] = 0xFF000000u | rb | (g << 8);
            }
        }
        return out;
    }
    const int across = wholeScale, down = wholeScale;
    const Uint32 samples = static_cast<Uint32>(across * down);
    // Two channels a word: each 16-bit lane holds the sum of at most 16 bytes.
    const Uint32 reciprocal = (1u << 16) / samples + 1;
    const int x0 = std::max(0, area.x / across), x1 = std::min(frame->w, (area.x + area.w) / across);
    const int y0 = std::max(0, area.y / down), y1 = std::min(frame->h, (area.y + area.h) / down);
    for (int y = y0; y < y1; ++y) {
        auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(frame->pixels) +
                                              static_cast<size_t>(y) * frame->pitch);
        const auto* first =
            static_cast<const std::uint8_t*>(canvas->pixels) + static_cast<size_t>(y * down) * canvas->pitch;
        for (int x = x0; x < x1; ++x) {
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
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace platform
