// A canvas: the root of a UI tree, laid out at a portrait reference resolution and scaled to the screen.
#pragma once

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/ui/RectMath.h"

namespace platform {

// Engine service: grows whenever a canvas is created, enabled, disabled or destroyed, so a cached UI walk
// knows when to look for canvases again.
struct CanvasChanges {
    std::uint64_t version = 0;
};

class Canvas : public Component {
  public:
    float referenceWidth = 1080;
    float referenceHeight = 1920;
    // 0 matches the screen's width, 1 its height; between, a geometric blend of the two.
    float heightWeight = 0.5f;
    // Scales so the whole reference resolution fits on the screen (heightWeight is then unused).
    bool fitInside = false;
    // Canvases draw in ascending order; equal orders keep their creation order.
    int sortOrder = 0;

    // Screen size from the engine's ScreenSize service, or the reference resolution when there is none.
    Vec2 ScreenPixels() const;
    CanvasCamera Camera() const;
    // The canvas's own rectangle: the whole screen, in canvas units.
    UiFrame Frame() const;

  protected:
    void OnCreated() override { NoteChange(); }
    void OnEnabled() override { NoteChange(); }
    void OnDisabled() override { NoteChange(); }
    void OnDestroyed() override { NoteChange(); }

  private:
    void NoteChange();

    // The camera is asked for many times a frame and its fit takes logarithms: it is worked out again only
    // when the screen or the settings it follows have changed.
    struct CameraInputs {
        Vec2 screen{0, 0};
        float referenceWidth = 0;
        float referenceHeight = 0;
        float heightWeight = 0;
        bool fitInside = false;
        bool operator==(const CameraInputs&) const = default;
    };
    mutable bool cameraKnown_ = false;
    mutable CameraInputs cameraInputs_;
    mutable CanvasCamera camera_;
};

}  // namespace platform
