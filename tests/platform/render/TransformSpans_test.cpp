// The vector loop of turned and scaled pictures against the plain one: the same pixels to the bit, over
// turns, scales, rows that meet the picture's border, row lengths 1 to 40 and longer, tints from clear to
// opaque, and each place a sample goes (over the canvas, onto a transparent picture, kept premultiplied).
#include "platform/render/TransformSpans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A bordered picture of (width + 2) x (height + 2) texels: transparent patches, premultiplied colours, some
// texels whose colour passes their alpha (which the loops must treat alike too) and a random border.
struct Bordered {
    int width, height;
    std::vector<std::uint32_t> texels;
    Bordered(int w, int h, std::mt19937& random) : width(w), height(h) {
        texels.resize(static_cast<size_t>(w + 2) * static_cast<size_t>(h + 2));
        std::uniform_int_distribution<std::uint32_t> byte(0, 255), kind(0, 9);
        for (int y = 0; y < h + 2; ++y)
            for (int x = 0; x < w + 2; ++x) {
                std::uint32_t texel = 0;
                const std::uint32_t what = kind(random);
                // Transparent in a band across the picture and here and there elsewhere.
                if ((x + y) % 17 < 4 || what < 2) {
                    texel = 0;
                } else if (what < 9) {
                    const std::uint32_t a = what == 8 ? 255 : byte(random);
                    auto channel = [&] { return a == 0 ? 0 : byte(random) % (a + 1); };
                    texel = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
                } else {
                    texel = (byte(random) << 24) | (byte(random) << 16) | (byte(random) << 8) | byte(random);
                }
                texels[static_cast<size_t>(y) * static_cast<size_t>(w + 2) + static_cast<size_t>(x)] = texel;
            }
    }
    int Stride() const { return width + 2; }
};

struct Transform {
    double degrees, scaleX, scaleY;  // canvas pixels per texel
};

struct Tint {
    std::uint32_t r, g, b, a;
};

// Where a row's samples go.
enum class Out { OverCanvas, Straight, Premultiplied };

TransformSpanFunction Plain(bool smooth, bool tinted, Out out) {
    return out == Out::Premultiplied ? ScalarPremultipliedTransformSpan(smooth, tinted)
                                     : ScalarTransformSpan(smooth, tinted, out == Out::OverCanvas);
}

TransformSpanFunction Vector(bool smooth, bool tinted, Out out) {
    return out == Out::Premultiplied ? VectorPremultipliedTransformSpan(smooth, tinted)
                                     : VectorTransformSpan(smooth, tinted, out == Out::OverCanvas);
}

std::string Describe(const TransformRow& row, int count, bool smooth, bool tinted, Out out) {
    std::ostringstream text;
    text << (smooth ? "smooth" : "plain") << (tinted ? " tinted" : "")
         << (out == Out::OverCanvas ? " on canvas"
             : out == Out::Straight ? " off canvas"
                                    : " premultiplied")
         << ", u " << row.u << " v " << row.v << " step " << row.stepU << "," << row.stepV << ", " << count
         << " pixels, tint " << row.tintScale[2] << "," << row.tintScale[1] << "," << row.tintScale[0]
         << " alpha " << row.alphaScale;
    return text.str();
}

// Runs both loops on copies of one canvas row, with untouched pixels either side, and compares every byte.
// Returns false (after reporting) on the first difference.
bool SameRow(const TransformRow& row, int count, bool smooth, bool tinted, Out out, std::mt19937& random) {
    constexpr int kMargin = 9;
    std::vector<std::uint32_t> plain(static_cast<size_t>(count + 2 * kMargin));
    std::uniform_int_distribution<std::uint32_t> word;
    for (std::uint32_t& pixel : plain)
        pixel = out == Out::OverCanvas  ? (word(random) | 0xFF000000u)
                : word(random) % 3 == 0 ? 0
                                        : word(random);
    std::vector<std::uint32_t> vector = plain;
    Plain(smooth, tinted, out)(row, plain.data() + kMargin, count);
    Vector(smooth, tinted, out)(row, vector.data() + kMargin, count);
    if (std::memcmp(plain.data(), vector.data(), plain.size() * sizeof(std::uint32_t)) == 0) return true;
    size_t at = 0;
    while (plain[at] == vector[at]) ++at;
    ADD_FAILURE() << Describe(row, count, smooth, tinted, out) << ": pixel "
                  << static_cast<long>(at) - kMargin << " is " << std::hex << vector[at]
                  << ", the plain loop's " << plain[at];
    return false;
}

TEST(TransformSpans, VectorLoopMatchesThePlainLoopToTheBit) {
    if (!VectorTransformSpan(true, false, true)) GTEST_SKIP() << "this processor has no vector loop";
    std::mt19937 random(20261226);
    const Bordered pictures[] = {Bordered(85, 113, random), Bordered(7, 5, random), Bordered(1, 1, random),
                                 Bordered(40, 3, random)};
    const Transform transforms[] = {
        {0, 1, 1},        {0, 1.0117, 1.0177}, {3, 1.0117, 1.0177}, {-3, 0.98, 1.02},    {90, 1, 1},
        {-90, 1.5, 0.75}, {180, 1, 1},         {270, 2, 2},         {45, 0.37, 0.37},    {-137.5, 2.5, 1.3},
        {12.25, 0.5, 3},  {0.001, 4, 4},       {-0.3, 0.25, 0.9},   {359.9, 1.01, 0.99}, {20, 1.2, 1.2},
        {-15, 1, 1},      {0, 0.9375, 0.9375}, {180, 0.55, 1}};
    const Tint tints[] = {{200, 100, 50, 255}, {255, 255, 255, 128}, {255, 255, 255, 0},  {0, 0, 0, 255},
                          {255, 0, 255, 1},    {10, 20, 30, 254},    {127, 128, 129, 127}};
    auto scale = [](std::uint32_t byte) { return byte + (byte >> 7); };
    int rows = 0;
    for (const Bordered& picture : pictures)
        for (const Transform& transform : transforms)
            for (bool smooth : {true, false}) {
                const double radians = transform.degrees * M_PI / 180.0;
                TransformRow row{};
                row.texels = picture.texels.data();
                row.stride = picture.Stride();
                row.stepU =
                    static_cast<std::int32_t>(std::lround(std::cos(radians) / transform.scaleX * 65536));
                row.stepV =
                    static_cast<std::int32_t>(std::lround(std::sin(radians) / transform.scaleY * 65536));
                // The positions a row's first sample may take: where smooth samples read a 2 x 2 quad, its
                // top-left texel stops one short of the far border.
                const std::int64_t limitU =
                    static_cast<std::int64_t>(smooth ? picture.width + 1 : picture.width + 2) << 16;
                const std::int64_t limitV =
                    static_cast<std::int64_t>(smooth ? picture.height + 1 : picture.height + 2) << 16;
                std::uniform_int_distribution<std::int64_t> startU(-limitU / 2, limitU + limitU / 2),
                    startV(-limitV / 2, limitV + limitV / 2), insideU(0, limitU - 1), insideV(0, limitV - 1);
                std::vector<int> counts;
                for (int count = 1; count <= 40; ++count) counts.push_back(count);
                counts.insert(counts.end(), {63, 100, 161});  // many blocks of eight in a row
                for (int count : counts)
                    for (int start = 0; start < 8; ++start) {
                        // Starts on the border's first and last positions, inside, and off the picture
                        // (the row then begins or ends where it meets the border).
                        std::int64_t u = start == 0   ? 0
                                         : start == 1 ? limitU - 1
                                         : start < 5  ? insideU(random)
                                                      : startU(random);
                        std::int64_t v = start == 0   ? limitV - 1
                                         : start == 1 ? 0
                                         : start < 5  ? insideV(random)
                                                      : startV(random);
                        std::int64_t loU, hiU, loV, hiV;
                        InsideSpan(u, row.stepU, limitU, count, loU, hiU);
                        InsideSpan(v, row.stepV, limitV, count, loV, hiV);
                        const std::int64_t lo = std::max(loU, loV), hi = std::min(hiU, hiV);
                        if (lo >= hi) continue;
                        row.u = static_cast<std::int32_t>(u + lo * row.stepU);
                        row.v = static_cast<std::int32_t>(v + lo * row.stepV);
                        const int length = static_cast<int>(hi - lo);
                        for (Out out : {Out::OverCanvas, Out::Straight, Out::Premultiplied}) {
                            row.tintScale[0] = row.tintScale[1] = row.tintScale[2] = row.alphaScale = 256;
                            if (!SameRow(row, length, smooth, false, out, random)) return;
                            for (const Tint& tint : tints) {
                                row.tintScale[0] = scale(tint.b);
                                row.tintScale[1] = scale(tint.g);
                                row.tintScale[2] = scale(tint.r);
                                row.alphaScale = scale(tint.a);
                                if (!SameRow(row, length, smooth, true, out, random)) return;
                            }
                        }
                        ++rows;
                    }
            }
    // The table must reach rows of every length, not only clipped stubs.
    EXPECT_GT(rows, 3000);
}

// A kept pose or turned picture copied over the canvas: the vector copy (eight texels at a time, the last
// few through a mask) gives the plain copy's pixels and leaves the pixels either side alone, at every length
// and every start within a block of eight.
TEST(TransformSpans, VectorCopyMatchesThePlainCopyToTheBit) {
    const CopyOverCanvasFunction vector = VectorCopyOverCanvas();
    if (!vector) GTEST_SKIP() << "this processor has no vector loop";
    std::mt19937 random(20261227);
    const Bordered picture(120, 3, random);
    std::uniform_int_distribution<std::uint32_t> word;
    constexpr int kMargin = 9;
    for (int count = 0; count <= 70; ++count)
        for (int start = 0; start < 8; ++start) {
            const std::uint32_t* texels = picture.texels.data() + picture.Stride() + start + count % 5;
            std::vector<std::uint32_t> plain(static_cast<size_t>(count + 2 * kMargin));
            for (std::uint32_t& pixel : plain) pixel = word(random) | 0xFF000000u;
            std::vector<std::uint32_t> vectored = plain;
            ScalarCopyOverCanvas()(texels, plain.data() + kMargin, count);
            vector(texels, vectored.data() + kMargin, count);
            ASSERT_EQ(plain, vectored) << count << " texels from column " << start + count % 5;
        }
}

// Smooth samples anywhere inside a flat, opaque picture are its colour exactly, turned or scaled: the four
// texels' weights add up to the whole, so nothing of the canvas below shows through (a kept pose's opaque
// middle is then copied as it stands).
TEST(TransformSpans, SmoothSamplesInsideAFlatOpaquePictureAreItsColour) {
    constexpr int kSide = 20, kStride = kSide + 2;
    constexpr std::uint32_t kColour = 0xFF3366CCu, kBelow = 0xFF00FF00u;
    std::vector<std::uint32_t> texels(static_cast<size_t>(kStride) * (kSide + 2), 0);
    for (int y = 1; y <= kSide; ++y)
        for (int x = 1; x <= kSide; ++x)
            texels[static_cast<size_t>(y) * kStride + static_cast<size_t>(x)] = kColour;
    struct Walk {
        double u, v, stepU, stepV;  // texels on the bordered picture, the first sample and each step
    };
    // Every sample's 2 x 2 texels lie inside: its top-left one in columns and rows 1 to 19.
    const Walk walks[] = {
        {1.5, 1.25, 1, 0}, {2.37, 3.61, 0.93, 0.17}, {18.9, 2.01, -0.61, 0.79}, {1.0, 19.99, 1.1, -0.5}};
    auto fixed = [](double texels) { return static_cast<std::int32_t>(std::lround(texels * 65536)); };
    for (const Walk& walk : walks)
        for (Out out : {Out::OverCanvas, Out::Premultiplied})
            for (TransformSpanFunction span : {Plain(true, false, out), Vector(true, false, out)}) {
                if (!span) continue;
                TransformRow row{};
                row.texels = texels.data();
                row.stride = kStride;
                row.u = fixed(walk.u), row.v = fixed(walk.v);
                row.stepU = fixed(walk.stepU), row.stepV = fixed(walk.stepV);
                row.tintScale[0] = row.tintScale[1] = row.tintScale[2] = row.alphaScale = 256;
                std::vector<std::uint32_t> pixels(16, out == Out::OverCanvas ? kBelow : 0);
                span(row, pixels.data(), static_cast<int>(pixels.size()));
                for (std::uint32_t pixel : pixels)
                    ASSERT_EQ(pixel, kColour)
                        << std::hex << "from " << walk.u << "," << walk.v << " by " << walk.stepU << ","
                        << walk.stepV << (span == Plain(true, false, out) ? ", plain" : ", vector");
            }
}

// Onto a transparent picture the colour is divided by the alpha again: every channel at every alpha, one
// alpha to a row of the picture, read texel by texel.
TEST(TransformSpans, VectorLoopUnpremultipliesEveryColourAsThePlainLoop) {
    if (!VectorTransformSpan(false, false, false)) GTEST_SKIP() << "this processor has no vector loop";
    constexpr int kWidth = 256, kHeight = 255, kStride = kWidth + 2;
    std::vector<std::uint32_t> texels(static_cast<size_t>(kStride) * (kHeight + 2), 0);
    for (std::uint32_t alpha = 1; alpha <= 255; ++alpha)
        for (std::uint32_t channel = 0; channel < 256; ++channel)
            texels[static_cast<size_t>(alpha) * kStride + channel + 1] =
                (alpha << 24) | (channel << 16) | ((255 - channel) << 8) | (channel * 7 % 256);
    TransformRow row{};
    row.texels = texels.data();
    row.stride = kStride;
    row.stepU = 1 << 16;
    row.tintScale[0] = row.tintScale[1] = row.tintScale[2] = row.alphaScale = 256;
    for (int alpha = 1; alpha <= 255; ++alpha) {
        row.u = (1 << 16) + 0x8000;
        row.v = (alpha << 16) + 0x8000;
        std::vector<std::uint32_t> plain(kWidth, 0), vector(kWidth, 0);
        ScalarTransformSpan(false, false, false)(row, plain.data(), kWidth);
        VectorTransformSpan(false, false, false)(row, vector.data(), kWidth);
        ASSERT_EQ(plain, vector) << "alpha " << alpha;
    }
}

}  // namespace
