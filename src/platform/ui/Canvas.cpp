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
    if (!fitInside) return FitCanvas(screen, {referenceWidth, referenceHeight}, heightWeight);
    // The narrower ratio decides: weight 0 follows the width, 1 the height.
    bool widthIsTighter = screen.x * referenceHeight < screen.y * referenceWidth;
    return FitCanvas(screen, {referenceWidth, referenceHeight}, widthIsTighter ? 0.0f : 1.0f);
}

void Canvas::NoteChange() {
    auto& services = GetEngine().GetServices();
    auto* changes = services.Get<CanvasChanges>();
    if (!changes) changes = &services.Set(std::make_shared<CanvasChanges>());
    ++changes->version;
}

UiFrame Canvas::Frame() const { return CanvasFrame(ScreenPixels(), Camera()); }

}  // namespace platform
