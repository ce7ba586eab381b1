// One cat as the stage draws it each frame: an 85 x 113 picture scaled to 86 x 115 and turned 3 degrees
// about its feet, sampled smoothly over an opaque canvas, by the plain loop and by the vector loop. Also
// the same cat tinted half-transparent (the dragged copy) and turned onto a transparent picture in straight
// alpha (the span loops' third output), and the cat kept as a picture of its own and copied at its own size.
// Reports nanoseconds per drawn pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/render/TransformSpans.h"

namespace {

using namespace platform;

constexpr int kWidth = 85, kHeight = 113;

// A cat-like shape, an upright body with a round head and a soft rim, premultiplied, in a picture with a
// transparent one-texel border (as the renderer keeps its pictures).
std::vector<std::uint32_t> CatTexels() {
    const int stride = kWidth + 2;
    std::vector<std::uint32_t> texels(static_cast<size_t>(stride) * (kHeight + 2), 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            auto inside = [&](double cx, double cy, double rx, double ry) {
                double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                return 1.0 - std::sqrt(dx * dx + dy * dy);
            };
            // Distance inside the body or the head, in about a texel's units near the rim.
            double cover = std::max(inside(42.5, 78, 38, 34) * 34, inside(42.5, 32, 28, 26) * 26);
            double a = std::clamp(cover + 0.5, 0.0, 1.0);
            if (a <= 0) continue;
            std::uint32_t alpha = static_cast<std::uint32_t>(std::lround(a * 255));
            std::uint32_t r = 200 + x % 50, g = 120 + (y * 3) % 100, b = 60 + (x + y) % 90;
            auto premultiply = [&](std::uint32_t c) { return (c * alpha + 127) / 255; };
            texels[static_cast<size_t>(y + 1) * stride + x + 1] =
                (alpha << 24) | (premultiply(r) << 16) | (premultiply(g) << 8) | premultiply(b);
        }
    return texels;
}

struct Span {
    TransformRow row;
    int y, x, count;
};

// The rows the renderer walks for one picture drawn at `dst` turned by `degrees` about `pivot` (relative to
// `dst`), clipped to a canvas of canvasW x canvasH: the same float and 16.16 set-up as its own.
std::vector<Span> CatRows(const std::vector<std::uint32_t>& texels, float degrees, int canvasW, int canvasH,
                          std::uint32_t tintAlpha) {
    const float dstX = 50.3f, dstY = 40.7f, dstW = 86, dstH = 115, pivotX = 43, pivotY = 115;
    const float radians = degrees * static_cast<float>(M_PI) / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    const float originX = dstX + pivotX, originY = dstY + pivotY;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (auto [cx, cy] : {std::pair{-pivotX, -pivotY}, std::pair{dstW - pivotX, -pivotY},
                          std::pair{-pivotX, dstH - pivotY}, std::pair{dstW - pivotX, dstH - pivotY}}) {
        float x = originX + cx * c + cy * s, y = originY - cx * s + cy * c;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int x1 = std::min(canvasW, static_cast<int>(std::ceil(maxX)));
    const int y1 = std::min(canvasH, static_cast<int>(std::ceil(maxY)));
    const float texelsX = kWidth / dstW, texelsY = kHeight / dstH;
    constexpr float kOne = 65536.0f;
    TransformRow row{};
    row.texels = texels.data();
    row.stride = kWidth + 2;
    row.stepU = static_cast<std::int32_t>(std::lround(c * texelsX * kOne));
    row.stepV = static_cast<std::int32_t>(std::lround(s * texelsY * kOne));
    row.tintScale[0] = row.tintScale[1] = row.tintScale[2] = 256;
    row.alphaScale = tintAlpha + (tintAlpha >> 7);
    const std::int64_t spanU = std::int64_t{kWidth + 1} << 16, spanV = std::int64_t{kHeight + 1} << 16;
    std::vector<Span> spans;
    for (int y = y0; y < y1; ++y) {
        float px = static_cast<float>(x0) + 0.5f - originX, py = static_cast<float>(y) + 0.5f - originY;
        float u = (px * c - py * s + pivotX) * texelsX + 0.5f,
              v = (px * s + py * c + pivotY) * texelsY + 0.5f;
        std::int64_t fu = std::lround(u * kOne), fv = std::lround(v * kOne);
        std::int64_t loU, hiU, loV, hiV;
        InsideSpan(fu, row.stepU, spanU, x1 - x0, loU, hiU);
        InsideSpan(fv, row.stepV, spanV, x1 - x0, loV, hiV);
        std::int64_t lo = std::max(loU, loV), hi = std::min(hiU, hiV);
        if (lo >= hi) continue;
        row.u = static_cast<std::int32_t>(fu + lo * row.stepU);
        row.v = static_cast<std::int32_t>(fv + lo * row.stepV);
        spans.push_back({row, y, x0 + static_cast<int>(lo), static_cast<int>(hi - lo)});
    }
    return spans;
}

enum Loop { kPlain, kVector };

void CatOp(benchmark::State& state, Loop loop, bool tinted, bool onCanvas) {
    const std::vector<std::uint32_t> texels = CatTexels();
    constexpr int kCanvas = 220;
    const std::vector<Span> spans = CatRows(texels, 3.0f, kCanvas, kCanvas, tinted ? 128 : 255);
    const TransformSpanFunction span = loop == kPlain ? ScalarTransformSpan(true, tinted, onCanvas)
                                                      : VectorTransformSpan(true, tinted, onCanvas);
    if (!span) {
        state.SkipWithError("this processor has no vector loop");
        return;
    }
    std::vector<std::uint32_t> canvas(kCanvas * kCanvas, onCanvas ? 0xFF4A7FB0u : 0u);
    std::int64_t pixels = 0;
    for (const Span& s : spans) pixels += s.count;
    for (auto _ : state) {
        for (const Span& s : spans) span(s.row, canvas.data() + s.y * kCanvas + s.x, s.count);
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(pixels);
    // Seconds per pixel (shown with an SI prefix: "2.5n" is 2.5 ns).
    state.counters["per_pixel"] =
        benchmark::Counter(static_cast<double>(pixels),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same cat kept as a picture of its own and copied over the canvas at its own size, untinted (a kept
// pose or a turned picture): one texel a pixel, row after row; or, with more texels a pixel, shrunk as a
// shadow is.
void KeptCopy(benchmark::State& state, Loop loop, double texelsPerPixel) {
    const std::vector<std::uint32_t> texels = CatTexels();
    constexpr int kCanvas = 220;
    const TransformSpanFunction span =
        loop == kPlain ? ScalarTransformSpan(false, false, true) : VectorTransformSpan(false, false, true);
    if (!span) {
        state.SkipWithError("this processor has no vector loop");
        return;
    }
    std::vector<std::uint32_t> canvas(kCanvas * kCanvas, 0xFF4A7FB0u);
    TransformRow row{};
    row.texels = texels.data();
    row.stride = kWidth + 2;
    row.stepU = static_cast<std::int32_t>(std::lround(texelsPerPixel * 65536));
    row.tintScale[0] = row.tintScale[1] = row.tintScale[2] = row.alphaScale = 256;
    const int width = static_cast<int>(kWidth / texelsPerPixel);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            row.u = (1 << 16) + 0x8000;
            row.v = ((y + 1) << 16) + 0x8000;
            span(row, canvas.data() + (y + 50) * kCanvas + 60, width);
        }
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_pixel"] =
        benchmark::Counter(static_cast<double>(kWidth * kHeight),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(KeptCopy, plain, kPlain, 1.0);
BENCHMARK_CAPTURE(KeptCopy, vector, kVector, 1.0);
// A shadow drawn texel for texel a little under its texels' size.
BENCHMARK_CAPTURE(KeptCopy, plain_shrunk, kPlain, 1.0667);
BENCHMARK_CAPTURE(KeptCopy, vector_shrunk, kVector, 1.0667);
BENCHMARK_CAPTURE(CatOp, plain_over_canvas, kPlain, false, true);
BENCHMARK_CAPTURE(CatOp, vector_over_canvas, kVector, false, true);
BENCHMARK_CAPTURE(CatOp, plain_tinted_over_canvas, kPlain, true, true);
BENCHMARK_CAPTURE(CatOp, vector_tinted_over_canvas, kVector, true, true);
BENCHMARK_CAPTURE(CatOp, plain_onto_transparent, kPlain, false, false);
BENCHMARK_CAPTURE(CatOp, vector_onto_transparent, kVector, false, false);

BENCHMARK_MAIN();
