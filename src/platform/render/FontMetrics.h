// The UI font's measurements, for TextMeasure: the same font files and wrapping as the renderer's texts.
#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "platform/ui/TextMeasure.h"

namespace platform {

class FontMetrics : public TextMeasure {
  public:
    FontMetrics();
    ~FontMetrics() override;
    FontMetrics(const FontMetrics&) = delete;
    FontMetrics& operator=(const FontMetrics&) = delete;

    Vec2 Pixels(const std::string& text, bool bold, int pixelSize, int outlinePixels = 0,
                int wrapPixels = 0) override;
    float LinePixels(bool bold, int pixelSize) override;

  private:
    struct Font;
    Font* Open(bool bold, int pixelSize, int outlinePixels);
    std::map<std::tuple<bool, int, int>, std::unique_ptr<Font>> fonts_;
    std::map<std::tuple<std::string, bool, int, int, int>, Vec2> sizes_;
    bool initialised_ = false;
    bool failed_ = false;
};

}  // namespace platform
