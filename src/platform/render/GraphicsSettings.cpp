/*
 * Holds the quality table and turns the current settings into sizes the renderer can use.
 * SetQualityLevel copies most of a table row into the members, where single setters may change
 * them until the next level is set. The render scale is not copied: DrawnSize reads it from the
 * current row, and only while no explicit resolution is set.
 */
#include "platform/render/GraphicsSettings.h"

#include <algorithm>
#include <cmath>

namespace platform {

const std::array<QualityRow, GraphicsSettings::kLevelCount>& GraphicsSettings::Levels() {
    static const std::array<QualityRow, kLevelCount> levels{{
        {"Fastest", 0.5f, ShadowType::None, ShadowResolution::Low, 0, 2, false},
        {"Fast", 0.75f, ShadowType::None, ShadowResolution::Low, 0, 4, false},
        {"Simple", 1.0f, ShadowType::None, ShadowResolution::Low, 0, 6, false},
        {"Good", 1.0f, ShadowType::Hard, ShadowResolution::Low, 0, 8, false},
        {"Beautiful", 1.0f, ShadowType::Soft, ShadowResolution::Medium, 0, 10, true},
        // Our art is rasterised smooth already (pictures, text, shapes); supersampling smooths only the edges
        // of turned pictures and costs as many times the drawing as it takes samples, so the best level
        // leaves it to the quality governor's own settings.
        {"Fantastic", 1.0f, ShadowType::Soft, ShadowResolution::High, 0, 12, true},
    }};
    return levels;
}

// Shadows are written into the lights present at this moment; a light added later keeps its own
// shadow type until the next call.
void GraphicsSettings::SetQualityLevel(int level) {
    qualityLevel_ = std::clamp(level, 0, kLevelCount - 1);
    const auto& row = Levels()[qualityLevel_];
    for (auto& light : lights_) light.shadows = row.shadows;
    shadowResolution_ = row.shadowResolution;
    antiAliasing_ = row.antiAliasing;
    sparkleCount_ = row.sparkleCount;
    smoothPictures_ = row.smoothPictures;
}

int GraphicsSettings::ShadowMapTexels(ShadowResolution resolution) {
    switch (resolution) {
        case ShadowResolution::Low:
            return 256;
        case ShadowResolution::Medium:
            return 512;
        case ShadowResolution::High:
            return 1024;
        case ShadowResolution::VeryHigh:
            return 2048;
    }
    // Reached only by a value outside the enum, which gets the smallest map.
    return 256;
}

// 4 samples give 2 and 16 give 4; a negative count is drawn as 1.
float GraphicsSettings::SupersampleScale(int samples) {
    return std::sqrt(static_cast<float>(std::clamp(samples, 1, kMaxSamples)));
}

void GraphicsSettings::DrawnSize(int screenWidth, int screenHeight, int& width, int& height) const {
    // Both sides must be set; with one of them 0 the scale below decides.
    if (resolutionWidth_ > 0 && resolutionHeight_ > 0) {
        width = resolutionWidth_;
        height = resolutionHeight_;
        return;
    }
    float scale = Current().renderScale;
    // At scale 0.75 a 1080 x 1920 screen is drawn at 810 x 1440; the lower bound keeps a side of 0
    // from giving an empty frame.
    width = std::max(1, static_cast<int>(std::lround(static_cast<float>(screenWidth) * scale)));
    height = std::max(1, static_cast<int>(std::lround(static_cast<float>(screenHeight) * scale)));
}

void GraphicsSettings::SetResolution(int widthPixels, int heightPixels, bool fullScreen) {
    resolutionWidth_ = std::max(0, widthPixels);
    resolutionHeight_ = std::max(0, heightPixels);
    fullScreen_ = fullScreen;
}

}  // namespace platform
