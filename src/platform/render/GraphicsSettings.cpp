#include "platform/render/GraphicsSettings.h"

#include <algorithm>
#include <cmath>

namespace platform {

const std::array<QualityRow, GraphicsSettings::kLevelCount>& GraphicsSettings::Levels() {
    static const std::array<QualityRow, kLevelCount> levels{{
        {"Fastest", 0.5f, ShadowType::None, ShadowResolution::Low, 0, 2, false},
        {"Fast", 0.75f, ShadowType::None, ShadowResolution::Low, 0, 4, false},
        {"Simple", 1.0f, ShadowType::None, ShadowResolution::Low, 0, 6, true},
        {"Good", 1.0f, ShadowType::None, ShadowResolution::Medium, 0, 8, true},
        {"Beautiful", 1.0f, ShadowType::Soft, ShadowResolution::Medium, 2, 10, true},
        {"Fantastic", 1.0f, ShadowType::Soft, ShadowResolution::High, 4, 12, true},
    }};
    return levels;
}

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
    return 256;
}

SampleGrid GraphicsSettings::GridForSamples(int samples) {
    samples = std::clamp(samples, 1, kMaxSamples);
    SampleGrid grid;
    // The largest factor not above the square root goes down, its partner across (7 becomes 7 x 1).
    for (int down = 1; down * down <= samples; ++down)
        if (samples % down == 0) grid = {samples / down, down};
    return grid;
}

void GraphicsSettings::DrawnSize(int screenWidth, int screenHeight, int& width, int& height) const {
    if (resolutionWidth_ > 0 && resolutionHeight_ > 0) {
        width = resolutionWidth_;
        height = resolutionHeight_;
        return;
    }
    float scale = Current().renderScale;
    width = std::max(1, static_cast<int>(std::lround(static_cast<float>(screenWidth) * scale)));
    height = std::max(1, static_cast<int>(std::lround(static_cast<float>(screenHeight) * scale)));
}

void GraphicsSettings::SetResolution(int widthPixels, int heightPixels, bool fullScreen) {
    resolutionWidth_ = std::max(0, widthPixels);
    resolutionHeight_ = std::max(0, heightPixels);
    fullScreen_ = fullScreen;
}

}  // namespace platform
