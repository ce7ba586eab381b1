// Engine service: the graphics settings that the quality governor and the scene change at run time, and that
// the renderer reads every frame. Pure state, no SDL: tests set and read it headless.
//
// Owns: the quality level and its table, shadow resolution, anti-aliasing samples, the lights, the render
// resolution. It does not own the target frame rate (Engine::SetTargetFrameRate) or the window size
// (ScreenSize).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace platform {

enum class ShadowType : int32_t { None = 0, Hard = 1, Soft = 2 };
// Shadow map edge in texels: Low 256, Medium 512, High 1024, VeryHigh 2048.
enum class ShadowResolution : int32_t { Low = 0, Medium = 1, High = 2, VeryHigh = 3 };

// A light of the scene; the renderer casts shadows from the lights whose shadow type is not None.
struct Light {
    std::string name;
    Vec2 positionReference{540, 200};  // in the canvas's reference pixels
    float intensity = 1.0f;
    ShadowType shadows = ShadowType::Soft;
};

// What one quality level sets. Each level is cheaper to draw than the one above.
struct QualityRow {
    const char* name;
    float renderScale;  // fraction of the screen the frame is drawn at while no resolution is set
    ShadowType shadows;
    ShadowResolution shadowResolution;
    int antiAliasing;     // samples: 0 or 1 = off, above 1 = supersampled
    int sparkleCount;     // particles in a drop burst
    bool smoothPictures;  // linear picture filtering (nearest when false)
};

class GraphicsSettings {
  public:
    static constexpr int kLevelCount = 6;
    static constexpr int kMaxSamples = 16;

    // Starts at the best level with that level's row applied.
    GraphicsSettings() { SetQualityLevel(kLevelCount - 1); }
    // The project's quality table, level 0 (cheapest) to 5 (best).
    static const std::array<QualityRow, kLevelCount>& Levels();

    int QualityLevel() const { return qualityLevel_; }
    // Clamps to 0..5 and applies that level's row (shadows of every light, shadow resolution, anti-aliasing,
    // sparkles, filtering). The render resolution is left alone: the screen resolution is its own setting.
    void SetQualityLevel(int level);
    const QualityRow& Current() const { return Levels()[qualityLevel_]; }

    ShadowResolution GetShadowResolution() const { return shadowResolution_; }
    void SetShadowResolution(ShadowResolution resolution) { shadowResolution_ = resolution; }
    static int ShadowMapTexels(ShadowResolution resolution);

    // Kept as given (6 stays 6); the renderer supersamples when above 1.
    int AntiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(int samples) { antiAliasing_ = samples; }
    // How many times the drawn resolution, across and down, the renderer draws a frame for a sample count
    // before averaging it down: the square root of the count (1 for 0 and 1; counts above kMaxSamples are
    // drawn as kMaxSamples), so a pixel averages about that many samples.
    static float SupersampleScale(int samples);

    std::vector<Light>& Lights() { return lights_; }
    const std::vector<Light>& Lights() const { return lights_; }

    // The resolution the frame is drawn at; 0 × 0 means the screen's own size times the level's render scale.
    // The renderer scales the drawn frame to the window, and a screenshot saves it at the drawn resolution.
    int ResolutionWidth() const { return resolutionWidth_; }
    int ResolutionHeight() const { return resolutionHeight_; }
    void SetResolution(int widthPixels, int heightPixels, bool fullScreen);
    // Recorded only: a desktop window is not switched to full screen by a resolution change.
    bool FullScreenRequested() const { return fullScreen_; }
    // The frame's drawn size for a screen of screenWidth x screenHeight pixels, at least 1 x 1.
    void DrawnSize(int screenWidth, int screenHeight, int& width, int& height) const;

    int SparkleCount() const { return sparkleCount_; }
    bool SmoothPictures() const { return smoothPictures_; }

  private:
    int qualityLevel_ = kLevelCount - 1;
    ShadowResolution shadowResolution_ = ShadowResolution::High;
    int antiAliasing_ = 0;
    std::vector<Light> lights_;
    int resolutionWidth_ = 0;
    int resolutionHeight_ = 0;
    bool fullScreen_ = true;
    int sparkleCount_ = 12;
    bool smoothPictures_ = true;
};

}  // namespace platform
