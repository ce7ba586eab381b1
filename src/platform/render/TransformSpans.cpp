#include "platform/render/TransformSpans.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

// x86-64 builds carry an AVX2 copy of the loops beside the plain one, picked on first use from what the
// processor reports (in ordinary code, as the mixer's kernels are: load-time resolvers would run before a
// sanitizer's runtime is ready).
#if defined(__x86_64__) && defined(__GNUC__)
#define CATSTAGE_SPANS_AVX2 1
#include <immintrin.h>
#else
#define CATSTAGE_SPANS_AVX2 0
#endif

namespace platform {

void InsideSpan(std::int64_t start, std::int64_t step, std::int64_t limit, std::int64_t n, std::int64_t& lo,
                std::int64_t& hi) {
    lo = 0;
    hi = n;
    auto ceilDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
    if (step == 0) {
        if (start < 0 || start >= limit) hi = 0;
    } else if (step > 0) {
        lo = std::max(lo, ceilDiv(-start, step));
        hi = std::min(hi, ceilDiv(limit - start, step));
    } else {
        lo = std::max(lo, ceilDiv(start - limit + 1, -step));
        hi = std::min(hi, ceilDiv(start + 1, -step));
    }
    hi = std::max(hi, lo);
}

namespace {

using std::uint32_t;

// Where a sample goes: onto a transparent picture in straight alpha, over the opaque canvas, or as it is
// (premultiplied) onto a cleared picture.
enum SpanOut : int { kStraight = 0, kOverCanvas = 1, kPremultiplied = 2 };

// A premultiplied sample (red-blue and alpha-green lanes, alpha above 0) over the opaque canvas pixel
// `under`: what is below keeps (256 - alpha) / 256 of itself; no lane can pass 255.
inline uint32_t OverCanvasPixel(uint32_t rb, uint32_t ag, uint32_t under) {
    const uint32_t alpha = ag >> 16;
    const uint32_t keep = 256 - (alpha + (alpha >> 7));
    const uint32_t belowRb = ((under & 0x00FF00FFu) * keep >> 8) & 0x00FF00FFu;
    const uint32_t belowG = (((under >> 8) & 0xFFu) * keep >> 8) & 0xFFu;
    return 0xFF000000u | (rb + belowRb) | (((ag & 0xFFu) + belowG) << 8);
}

template <bool kSmooth, bool kTinted, int kOut>
void TransformSpan(const TransformRow& r, uint32_t* out, int count) {
    std::int32_t fu = r.u, fv = r.v;
    for (int x = 0; x < count; ++x, fu += r.stepU, fv += r.stepV) {
        const uint32_t* at =
            r.texels + static_cast<size_t>(fv >> 16) * static_cast<size_t>(r.stride) + (fu >> 16);
        uint32_t rb, ag;  // premultiplied: red and blue, alpha and green, two 16-bit lanes each
        if constexpr (kSmooth) {
            const uint32_t t00 = at[0], t01 = at[1], t10 = at[r.stride], t11 = at[r.stride + 1];
            if ((t00 | t01 | t10 | t11) == 0) continue;
            const uint32_t au = (static_cast<uint32_t>(fu) >> 8) & 0xFF,
                           av = (static_cast<uint32_t>(fv) >> 8) & 0xFF;
            // Weights that add up to 256 exactly, so an opaque area stays opaque and a flat one keeps its
            // colour: the corner nearest both fractions is rounded down and the others make up the rest.
            const uint32_t w11 = au * av >> 8, w01 = au - w11, w10 = av - w11, w00 = 256 - au - av + w11;
            rb = ((t00 & 0x00FF00FFu) * w00 + (t01 & 0x00FF00FFu) * w01 + (t10 & 0x00FF00FFu) * w10 +
                  (t11 & 0x00FF00FFu) * w11) >>
                     8 &
                 0x00FF00FFu;
            ag = (((t00 >> 8) & 0x00FF00FFu) * w00 + ((t01 >> 8) & 0x00FF00FFu) * w01 +
                  ((t10 >> 8) & 0x00FF00FFu) * w10 + ((t11 >> 8) & 0x00FF00FFu) * w11) >>
                     8 &
                 0x00FF00FFu;
        } else {
            const uint32_t t = at[0];
            if (t == 0) continue;
            rb = t & 0x00FF00FFu;
            ag = (t >> 8) & 0x00FF00FFu;
        }
        if constexpr (kTinted) {
            uint32_t b = (rb & 0xFF) * r.tintScale[0] >> 8, g = (ag & 0xFF) * r.tintScale[1] >> 8,
                     red = ((rb >> 16) & 0xFF) * r.tintScale[2] >> 8;
            rb = (red << 16) | b;
            ag = (ag & 0x00FF0000u) | g;
            rb = (rb * r.alphaScale >> 8) & 0x00FF00FFu;
            ag = (ag * r.alphaScale >> 8) & 0x00FF00FFu;
        }
        const uint32_t alpha = ag >> 16;
        if (alpha == 0) continue;
        if constexpr (kOut == kPremultiplied) {
            out[x] = (ag << 8) | rb;
        } else if constexpr (kOut == kStraight) {
            // Straight alpha on a transparent picture.
            uint32_t b = std::min((rb & 0xFF) * 255 / alpha, 255u),
                     g = std::min((ag & 0xFF) * 255 / alpha, 255u),
                     red = std::min(((rb >> 16) & 0xFF) * 255 / alpha, 255u);
            out[x] = (alpha << 24) | (red << 16) | (g << 8) | b;
        } else {
            out[x] = OverCanvasPixel(rb, ag, out[x]);
        }
    }
}

void CopyOverCanvasPlain(const uint32_t* texels, uint32_t* out, int count) {
    for (int x = 0; x < count; ++x) {
        const uint32_t t = texels[x];
        if ((t >> 24) == 0) continue;
        out[x] = OverCanvasPixel(t & 0x00FF00FFu, (t >> 8) & 0x00FF00FFu, out[x]);
    }
}

constexpr TransformSpanFunction kScalarSpans[8] = {
    TransformSpan<false, false, false>, TransformSpan<false, false, true>, TransformSpan<false, true, false>,
    TransformSpan<false, true, true>,   TransformSpan<true, false, false>, TransformSpan<true, false, true>,
    TransformSpan<true, true, false>,   TransformSpan<true, true, true>};

int SpanIndex(bool smooth, bool tinted, bool onCanvas) {
    return (smooth ? 4 : 0) + (tinted ? 2 : 0) + (onCanvas ? 1 : 0);
}

#if CATSTAGE_SPANS_AVX2

// Eight samples at a time with the plain loop's integer arithmetic. Where the plain loop works on two
// 16-bit lanes of a 32-bit word (a channel times a weight of at most 256 never passes 65280, so no lane
// carries into the next), the vector loop multiplies 16-bit lanes; sums that may carry (the blend over the
// canvas) stay 32-bit adds, as they are there.

#define CATSTAGE_AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline
#define CATSTAGE_AVX2_LAMBDA __attribute__((target("avx2"), always_inline))

CATSTAGE_AVX2_INLINE __m256i Gather(const uint32_t* base, __m256i index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
}

// The texel at each index and the one to its right, as two 64-bit gathers of four pairs each.
CATSTAGE_AVX2_INLINE void GatherPairs(const uint32_t* base, __m256i index, __m256i& left, __m256i& right) {
    // Pixels 0, 1, 4, 5 in the first gather and 2, 3, 6, 7 in the second: splitting each 128-bit half's
    // pairs then puts the pixels back in order.
    const __m256i order = _mm256_permute4x64_epi64(index, _MM_SHUFFLE(3, 1, 2, 0));
    const auto* at = reinterpret_cast<const long long*>(base);
    const __m256 first = _mm256_castsi256_ps(_mm256_i32gather_epi64(at, _mm256_castsi256_si128(order), 4));
    const __m256 second =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(at, _mm256_extracti128_si256(order, 1), 4));
    left = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    right = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The texels of eight samples that fall within eight neighbouring columns and two neighbouring rows of the
// picture, fetched by loading those rows and picking from them (cheaper than gathering): `near` at (0, 0),
// `right` at (1, 0), `below` at (0, 1), `belowRight` at (1, 1) from each sample's texel. `base` is the
// texel at the samples' least column and row, `column` each sample's column less that one, `lower` set where
// a sample lies in the second row, `twoRows` whether any does. Reads only texels of rows the samples meet
// (and the row below them, for `below`) from the least column to eight past it.
template <bool kSmooth>
CATSTAGE_AVX2_INLINE void PickTexels(const uint32_t* base, int stride, __m256i column, __m256i lower,
                                     bool twoRows, __m256i& near, __m256i& right, __m256i& below,
                                     __m256i& belowRight) {
    auto row = [&](const uint32_t* at) CATSTAGE_AVX2_LAMBDA {
        return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), column);
    };
    const __m256i top = row(base), middle = kSmooth || twoRows ? row(base + stride) : top;
    near = twoRows ? _mm256_blendv_epi8(top, middle, lower) : top;
    if constexpr (kSmooth) {
        const __m256i topRight = row(base + 1), middleRight = row(base + stride + 1);
        right = twoRows ? _mm256_blendv_epi8(topRight, middleRight, lower) : topRight;
        if (twoRows) {
            below = _mm256_blendv_epi8(middle, row(base + 2 * stride), lower);
            belowRight = _mm256_blendv_epi8(middleRight, row(base + 2 * stride + 1), lower);
        } else {
            below = middle;
            belowRight = middleRight;
        }
    }
}

// Byte `from` of each word into both of its 16-bit lanes, the other bytes cleared.
template <int kFrom>
CATSTAGE_AVX2_INLINE __m256i ByteToBothLanes(__m256i words) {
    constexpr char f = kFrom, o = static_cast<char>(0x80);
    return _mm256_shuffle_epi8(
        words, _mm256_setr_epi8(f, o, f, o, f + 4, o, f + 4, o, f + 8, o, f + 8, o, f + 12, o, f + 12, o, f,
                                o, f, o, f + 4, o, f + 4, o, f + 8, o, f + 8, o, f + 12, o, f + 12, o));
}

// Bytes 1 and 3 of each word (green and alpha) into its two 16-bit lanes.
CATSTAGE_AVX2_INLINE __m256i OddBytes(__m256i words) { return _mm256_srli_epi16(words, 8); }

// Bytes 0 and 2 of each word (blue and red) into its two 16-bit lanes.
CATSTAGE_AVX2_INLINE __m256i EvenBytes(__m256i words) {
    return _mm256_and_si256(words, _mm256_set1_epi32(0x00FF00FF));
}

// The four texels' lanes times their weights, summed (never past 65280 a lane) and divided by 256.
CATSTAGE_AVX2_INLINE __m256i WeightedSum(__m256i w00, __m256i w01, __m256i w10, __m256i w11, __m256i t00,
                                         __m256i t01, __m256i t10, __m256i t11) {
    const __m256i sum =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t00, w00), _mm256_mullo_epi16(t01, w01)),
                         _mm256_add_epi16(_mm256_mullo_epi16(t10, w10), _mm256_mullo_epi16(t11, w11)));
    return _mm256_srli_epi16(sum, 8);
}

// floor(channel * 255 / alpha), at most 255, for channels up to 255 and alphas 1..255. The quotient of two
// whole numbers below 2^24 rounded to a float never crosses a whole number, so truncating it is exact.
CATSTAGE_AVX2_INLINE __m256i Unpremultiply(__m256i channel, __m256 alpha) {
    const __m256i scaled = _mm256_sub_epi32(_mm256_slli_epi32(channel, 8), channel);
    const __m256i quotient = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(scaled), alpha));
    return _mm256_min_epu32(quotient, _mm256_set1_epi32(255));
}

// Premultiplied samples (red-blue and alpha-green lanes) over the opaque canvas pixels `under`: what is
// below keeps 256 - (alpha + (alpha >> 7)) of 256 of itself, as in the plain loop.
CATSTAGE_AVX2_INLINE __m256i OverCanvas(__m256i rb, __m256i ag, __m256i under) {
    const __m256i alphas = ByteToBothLanes<2>(ag);
    const __m256i keep =
        _mm256_sub_epi16(_mm256_set1_epi16(256), _mm256_add_epi16(alphas, _mm256_srli_epi16(alphas, 7)));
    const __m256i belowRb = _mm256_srli_epi16(_mm256_mullo_epi16(EvenBytes(under), keep), 8);
    const __m256i belowG = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_and_si256(OddBytes(under), _mm256_set1_epi32(0xFF)), keep), 8);
    // The alpha beside green lands in the top byte, which is set anyway; a carry out of green goes where the
    // plain loop's does.
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), _mm256_add_epi32(rb, belowRb)),
        _mm256_slli_epi32(_mm256_add_epi32(ag, belowG), 8));
}

// A picture copied over the canvas at its own size, untinted (a kept pose, a turned picture): each pixel
// takes the next texel of one row, so the texels are read as they lie, eight at a time. Where all eight are
// opaque they are the pixels as they stand (their alpha byte is full and nothing below shows). The last
// few are read and written through a mask, as a block of eight.
[[gnu::target("avx2")]] void CopyOverCanvasAvx2(const uint32_t* from, uint32_t* out, int count) {
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    auto blend = [&](__m256i texels, __m256i under) CATSTAGE_AVX2_LAMBDA {
        const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(texels, opaque), _mm256_setzero_si256());
        return _mm256_blendv_epi8(OverCanvas(EvenBytes(texels), OddBytes(texels), under), under, clear);
    };
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
        if (_mm256_testz_si256(texels, texels)) continue;
        __m256i* const at = reinterpret_cast<__m256i*>(out + x);
        const __m256i alphas = _mm256_and_si256(texels, opaque);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, opaque)) == -1) {
            _mm256_storeu_si256(at, texels);
            continue;
        }
        _mm256_storeu_si256(at, blend(texels, _mm256_loadu_si256(at)));
    }
    if (x < count) {
        const __m256i mask =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(count - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i texels = _mm256_maskload_epi32(reinterpret_cast<const int*>(from + x), mask);
        if (_mm256_testz_si256(texels, texels)) return;
        int* const at = reinterpret_cast<int*>(out + x);
        _mm256_maskstore_epi32(at, mask, blend(texels, _mm256_maskload_epi32(at, mask)));
    }
}

template <bool kSmooth, bool kTinted, int kOut>
[[gnu::target("avx2")]] void TransformSpanAvx2(const TransformRow& r, uint32_t* out, int count) {
    if constexpr (!kSmooth && !kTinted && kOut == kOverCanvas) {
        if (r.stepU == 1 << 16 && r.stepV == 0) {
            CopyOverCanvasAvx2(
                r.texels + static_cast<size_t>(r.v >> 16) * static_cast<size_t>(r.stride) + (r.u >> 16), out,
                count);
            return;
        }
    }
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Wrapping 32-bit sums, as the plain loop's running positions are.
    __m256i fu =
        _mm256_add_epi32(_mm256_set1_epi32(r.u), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(r.stepU)));
    __m256i fv =
        _mm256_add_epi32(_mm256_set1_epi32(r.v), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(r.stepV)));
    const __m256i stepU8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(r.stepU) * 8u));
    const __m256i stepV8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(r.stepV) * 8u));
    const __m256i stride = _mm256_set1_epi32(r.stride);
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i full16 = _mm256_set1_epi16(256);
    const __m256i zero = _mm256_setzero_si256();
    // Tints: blue and red in the red-blue word, green and 256 (alpha kept) in the alpha-green word.
    const __m256i tintRb = _mm256_set1_epi32(static_cast<int>(r.tintScale[0] | (r.tintScale[2] << 16)));
    const __m256i tintAg = _mm256_set1_epi32(static_cast<int>(r.tintScale[1] | (256u << 16)));
    const __m256i alphaScale = _mm256_set1_epi16(static_cast<short>(r.alphaScale));
    const uint32_t* const texels = r.texels;
    // The first and last sample of each block of eight, for choosing how to fetch its texels.
    uint32_t firstU = static_cast<uint32_t>(r.u), firstV = static_cast<uint32_t>(r.v);
    const uint32_t lastU = static_cast<uint32_t>(r.stepU) * 7u, lastV = static_cast<uint32_t>(r.stepV) * 7u;
    // Columns a block's loads may reach: its least one plus eight (plus one more for the right-hand texels).
    const int lastLoadColumn = r.stride - (kSmooth ? 9 : 8);
    int x = 0;
    for (; x + 8 <= count; x += 8, fu = _mm256_add_epi32(fu, stepU8), fv = _mm256_add_epi32(fv, stepV8),
                                   firstU += static_cast<uint32_t>(r.stepU) * 8u,
                                   firstV += static_cast<uint32_t>(r.stepV) * 8u) {
        const __m256i columns = _mm256_srai_epi32(fu, 16), rows = _mm256_srai_epi32(fv, 16);
        const int column0 = static_cast<std::int32_t>(firstU) >> 16,
                  column7 = static_cast<std::int32_t>(firstU + lastU) >> 16;
        const int row0 = static_cast<std::int32_t>(firstV) >> 16,
                  row7 = static_cast<std::int32_t>(firstV + lastV) >> 16;
        const int leastColumn = std::min(column0, column7), leastRow = std::min(row0, row7);
        // A block turned a little from the rows of the picture meets at most eight columns and two rows.
        const bool near =
            std::abs(column7 - column0) <= 7 && std::abs(row7 - row0) <= 1 && leastColumn <= lastLoadColumn;
        __m256i t00, t01, t10, t11;
        if (near) {
            const __m256i column = _mm256_sub_epi32(columns, _mm256_set1_epi32(leastColumn));
            const __m256i lower = _mm256_cmpgt_epi32(rows, _mm256_set1_epi32(leastRow));
            PickTexels<kSmooth>(texels + static_cast<size_t>(leastRow) * static_cast<size_t>(r.stride) +
                                    static_cast<size_t>(leastColumn),
                                r.stride, column, lower, row0 != row7, t00, t01, t10, t11);
        } else if (!kSmooth && row0 == row7 && std::abs(column7 - column0) <= 15 &&
                   leastColumn <= r.stride - 16) {
            // A row a little shrunk (a shadow drawn at a size just under its texels'): its eight samples
            // meet up to sixteen neighbouring texels of one row, picked from two loads of eight (the pick
            // reads an index's low three bits, so each load serves the columns of its half).
            const uint32_t* base = texels + static_cast<size_t>(leastRow) * static_cast<size_t>(r.stride) +
                                   static_cast<size_t>(leastColumn);
            const __m256i column = _mm256_sub_epi32(columns, _mm256_set1_epi32(leastColumn));
            const __m256i first = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base)), column);
            const __m256i second = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 8)), column);
            t00 = _mm256_blendv_epi8(first, second, _mm256_cmpgt_epi32(column, _mm256_set1_epi32(7)));
        } else {
            const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(rows, stride), columns);
            if constexpr (kSmooth) {
                GatherPairs(texels, index, t00, t01);
                GatherPairs(texels + r.stride, index, t10, t11);
            } else {
                t00 = Gather(texels, index);
            }
        }
        __m256i rb, ag;
        if constexpr (kSmooth) {
            const __m256i any = _mm256_or_si256(_mm256_or_si256(t00, t01), _mm256_or_si256(t10, t11));
            if (_mm256_testz_si256(any, any)) continue;
            // The fractions in both lanes of each word, weighted as in the plain loop (au * av is below
            // 65536).
            const __m256i au = ByteToBothLanes<1>(fu), av = ByteToBothLanes<1>(fv);
            const __m256i w11 = _mm256_srli_epi16(_mm256_mullo_epi16(au, av), 8);
            const __m256i w01 = _mm256_sub_epi16(au, w11), w10 = _mm256_sub_epi16(av, w11);
            const __m256i w00 = _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(full16, au), av), w11);
            rb = WeightedSum(w00, w01, w10, w11, EvenBytes(t00), EvenBytes(t01), EvenBytes(t10),
                             EvenBytes(t11));
            ag = WeightedSum(w00, w01, w10, w11, OddBytes(t00), OddBytes(t01), OddBytes(t10), OddBytes(t11));
        } else {
            if (_mm256_testz_si256(t00, t00)) continue;
            rb = EvenBytes(t00);
            ag = OddBytes(t00);
        }
        if constexpr (kTinted) {
            rb = _mm256_srli_epi16(_mm256_mullo_epi16(rb, tintRb), 8);
            ag = _mm256_srli_epi16(_mm256_mullo_epi16(ag, tintAg), 8);
            rb = _mm256_srli_epi16(_mm256_mullo_epi16(rb, alphaScale), 8);
            ag = _mm256_srli_epi16(_mm256_mullo_epi16(ag, alphaScale), 8);
        }
        const __m256i alpha = _mm256_srli_epi32(ag, 16);
        const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);  // samples that leave their pixel alone
        if (_mm256_movemask_ps(_mm256_castsi256_ps(clear)) == 0xFF) continue;
        __m256i* const at = reinterpret_cast<__m256i*>(out + x);
        const __m256i under = _mm256_loadu_si256(at);
        __m256i drawn;
        if constexpr (kOut == kPremultiplied) {
            drawn = _mm256_or_si256(_mm256_slli_epi32(ag, 8), rb);
        } else if constexpr (kOut == kStraight) {
            const __m256 divisor = _mm256_cvtepi32_ps(_mm256_max_epi32(alpha, _mm256_set1_epi32(1)));
            const __m256i b = Unpremultiply(_mm256_and_si256(rb, lowByte), divisor);
            const __m256i g = Unpremultiply(_mm256_and_si256(ag, lowByte), divisor);
            const __m256i red = Unpremultiply(_mm256_srli_epi32(rb, 16), divisor);
            drawn = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(alpha, 24), _mm256_slli_epi32(red, 16)),
                                    _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
        } else {
            drawn = OverCanvas(rb, ag, under);
        }
        _mm256_storeu_si256(at, _mm256_blendv_epi8(drawn, under, clear));
    }
    if (x < count) {
        TransformRow rest = r;
        rest.u = static_cast<std::int32_t>(static_cast<uint32_t>(r.u) +
                                           static_cast<uint32_t>(r.stepU) * static_cast<uint32_t>(x));
        rest.v = static_cast<std::int32_t>(static_cast<uint32_t>(r.v) +
                                           static_cast<uint32_t>(r.stepV) * static_cast<uint32_t>(x));
        TransformSpan<kSmooth, kTinted, kOut>(rest, out + x, count - x);
    }
}

constexpr TransformSpanFunction kAvx2Spans[8] = {
    TransformSpanAvx2<false, false, kStraight>, TransformSpanAvx2<false, false, kOverCanvas>,
    TransformSpanAvx2<false, true, kStraight>,  TransformSpanAvx2<false, true, kOverCanvas>,
    TransformSpanAvx2<true, false, kStraight>,  TransformSpanAvx2<true, false, kOverCanvas>,
    TransformSpanAvx2<true, true, kStraight>,   TransformSpanAvx2<true, true, kOverCanvas>};
constexpr TransformSpanFunction kAvx2PremultipliedSpans[4] = {
    TransformSpanAvx2<false, false, kPremultiplied>, TransformSpanAvx2<false, true, kPremultiplied>,
    TransformSpanAvx2<true, false, kPremultiplied>, TransformSpanAvx2<true, true, kPremultiplied>};

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#endif

}  // namespace

TransformSpanFunction ScalarTransformSpan(bool smooth, bool tinted, bool onCanvas) {
    return kScalarSpans[SpanIndex(smooth, tinted, onCanvas)];
}

TransformSpanFunction VectorTransformSpan(bool smooth, bool tinted, bool onCanvas) {
#if CATSTAGE_SPANS_AVX2
    if (HasAvx2()) return kAvx2Spans[SpanIndex(smooth, tinted, onCanvas)];
#endif
    (void)smooth, (void)tinted, (void)onCanvas;
    return nullptr;
}

TransformSpanFunction ScalarPremultipliedTransformSpan(bool smooth, bool tinted) {
    constexpr TransformSpanFunction kSpans[4] = {
        TransformSpan<false, false, kPremultiplied>, TransformSpan<false, true, kPremultiplied>,
        TransformSpan<true, false, kPremultiplied>, TransformSpan<true, true, kPremultiplied>};
    return kSpans[(smooth ? 2 : 0) + (tinted ? 1 : 0)];
}

TransformSpanFunction VectorPremultipliedTransformSpan(bool smooth, bool tinted) {
#if CATSTAGE_SPANS_AVX2
    if (HasAvx2()) return kAvx2PremultipliedSpans[(smooth ? 2 : 0) + (tinted ? 1 : 0)];
#endif
    (void)smooth, (void)tinted;
    return nullptr;
}

TransformSpanFunction PremultipliedTransformSpan(bool smooth, bool tinted) {
    TransformSpanFunction vector = VectorPremultipliedTransformSpan(smooth, tinted);
    return vector ? vector : ScalarPremultipliedTransformSpan(smooth, tinted);
}

CopyOverCanvasFunction ScalarCopyOverCanvas() { return CopyOverCanvasPlain; }

CopyOverCanvasFunction VectorCopyOverCanvas() {
#if CATSTAGE_SPANS_AVX2
    if (HasAvx2()) return CopyOverCanvasAvx2;
#endif
    return nullptr;
}

CopyOverCanvasFunction ChooseCopyOverCanvas() {
    CopyOverCanvasFunction vector = VectorCopyOverCanvas();
    return vector ? vector : CopyOverCanvasPlain;
}

TransformSpanFunction ChooseTransformSpan(bool smooth, bool tinted, bool onCanvas) {
    TransformSpanFunction vector = VectorTransformSpan(smooth, tinted, onCanvas);
    return vector ? vector : ScalarTransformSpan(smooth, tinted, onCanvas);
}

}  // namespace platform
