/*
 * Turns the screen size and the canvas settings into a camera and a frame, and counts canvas
 * changes in an engine service. The camera is kept until a value it was computed from differs.
 */
#include "platform/ui/Canvas.h"

#include <memory>

#include "platform/core/Engine.h"
#include "platform/ui/ScreenSize.h"

namespace platform {

Vec2 Canvas::ScreenPixels() const {
    if (auto* screen = GetEngine().GetServices().Get<ScreenSize>())
        return {static_cast<float>(screen->widthPixels), static_cast<float>(screen->heightPixels)};
    return {referenceWidth, referenceHeight};
}

CanvasCamera Canvas::Camera() const {
    Vec2 screen = ScreenPixels();
    CameraInputs inputs{screen, referenceWidth, referenceHeight, heightWeight, fitInside};
    // The settings are public fields that change without notice, so their values are compared. A
    // new setting that affects the fit must join CameraInputs, or a stale camera is returned.
    if (cameraKnown_ && inputs == cameraInputs_) return camera_;
    if (!fitInside) {
        camera_ = FitCanvas(screen, {referenceWidth, referenceHeight}, heightWeight);
    } else {
        // The narrower ratio decides: weight 0 follows the width, 1 the height.
        bool widthIsTighter = screen.x * referenceHeight < screen.y * referenceWidth;
        // The test compares the two ratios by cross-multiplying. A 1080x2400 screen with a
        // 1080x1920 reference has ratios 1 and 1.25, so the width decides.
        camera_ = FitCanvas(screen, {referenceWidth, referenceHeight}, widthIsTighter ? 0.0f : 1.0f);
    }
    cameraInputs_ = inputs;
    cameraKnown_ = true;
    return camera_;
}

void Canvas::NoteChange() {
    auto& services = GetEngine().GetServices();
    auto* changes = services.Get<CanvasChanges>();
    if (!changes) changes = &services.Set(std::make_shared<CanvasChanges>());
    ++changes->version;
}

UiFrame Canvas::Frame() const { return CanvasFrame(ScreenPixels(), Camera()); }

}  // namespace platform
