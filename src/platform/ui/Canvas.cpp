#include "platform/ui/Canvas.h"

#include "platform/core/Engine.h"
#include "platform/ui/ScreenSize.h"

namespace platform {

Vec2 Canvas::ScreenPixels() const {
    if (auto* screen = GetEngine().GetServices().Get<ScreenSize>())
        return {static_cast<float>(screen->widthPixels), static_cast<float>(screen->heightPixels)};
    return {referenceWidth, referenceHeight};
}

CanvasCamera Canvas::Camera() const {
    return FitCanvas(ScreenPixels(), {referenceWidth, referenceHeight}, heightWeight);
}

UiFrame Canvas::Frame() const { return CanvasFrame(ScreenPixels(), Camera()); }

}  // namespace platform
