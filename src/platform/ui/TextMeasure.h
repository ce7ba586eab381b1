// Engine service: how large a text comes out when it is drawn, so layouts can fit their boxes to their texts.
// The renderer's fonts answer (platform/render/FontMetrics.h); without the service nothing can be measured.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Math.h"

namespace platform {

class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // The drawn size in pixels of `text` at `pixelSize` with a rim of `outlinePixels`, wrapped at
    // `wrapPixels` (0: one line), as the renderer rasterises it.
    virtual Vec2 Pixels(const std::string& text, bool bold, int pixelSize, int outlinePixels = 0,
                        int wrapPixels = 0) = 0;
    // The height in pixels of one line at `pixelSize`.
    virtual float LinePixels(bool bold, int pixelSize) = 0;
};

}  // namespace platform
