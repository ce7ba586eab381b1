// Rows of a turned or scaled picture: samples of a bordered, premultiplied picture (PaddedTexels) stepped
// in 16.16 fixed point, blended over the opaque canvas or written onto a transparent picture.
#pragma once

#include <cstdint>

namespace platform {

struct TransformRow {
    const std::uint32_t* texels;
    int stride;
    std::int32_t u, v, stepU, stepV;  // 16.16 positions on the bordered picture
    std::uint32_t tintScale[3];       // blue, green, red, 0..256
    std::uint32_t alphaScale;         // 0..256
};

// Draws `count` samples of one row onto `out`. Every sample must fall inside the bordered picture: a smooth
// one blends the 2 x 2 texels whose top-left one it falls in, so that one lies in [0, width] x [0, height];
// a plain one reads the texel it falls in, in [0, width + 1] x [0, height + 1].
using TransformSpanFunction = void (*)(const TransformRow& row, std::uint32_t* out, int count);

// The plain loop, for processors without the vector instructions and for the ends of rows.
TransformSpanFunction ScalarTransformSpan(bool smooth, bool tinted, bool onCanvas);
// The vector loop when this processor has the instructions for it, else nullptr. Its pixels are the plain
// loop's to the bit.
TransformSpanFunction VectorTransformSpan(bool smooth, bool tinted, bool onCanvas);
// Writes each sample as it is, premultiplied, where it has any alpha (onto a cleared picture): such a
// picture copied over the canvas by the plain, untinted loop at its own size gives the very pixels the
// smooth or plain loop gives over the canvas. The plain and the vector loop (nullptr without the
// instructions) give the same pixels; Premultiplied... takes the vector one where there is one.
TransformSpanFunction ScalarPremultipliedTransformSpan(bool smooth, bool tinted);
TransformSpanFunction VectorPremultipliedTransformSpan(bool smooth, bool tinted);
TransformSpanFunction PremultipliedTransformSpan(bool smooth, bool tinted);
// The vector loop where there is one, else the plain loop.
TransformSpanFunction ChooseTransformSpan(bool smooth, bool tinted, bool onCanvas);

// Copies `count` premultiplied texels over as many opaque canvas pixels, one for one: the pixels the plain,
// untinted loop gives drawing them at their own size.
using CopyOverCanvasFunction = void (*)(const std::uint32_t* texels, std::uint32_t* out, int count);
CopyOverCanvasFunction ScalarCopyOverCanvas();
CopyOverCanvasFunction VectorCopyOverCanvas();  // nullptr without the instructions
CopyOverCanvasFunction ChooseCopyOverCanvas();

// The steps k in [lo, hi) of [0, n) where 0 <= start + k * step < limit.
void InsideSpan(std::int64_t start, std::int64_t step, std::int64_t limit, std::int64_t n, std::int64_t& lo,
                std::int64_t& hi);

}  // namespace platform
