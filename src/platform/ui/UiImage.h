// A UI image: a sprite drawn into its rectangle, tinted by a colour whose alpha also serves the game as
// state.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace platform {

class UiImage : public Component {
  public:
    // A picture file (SVG, PNG, JPEG) or a key of the ImageStore service; empty draws a plain rectangle.
    std::string sprite;
    Color color{1, 1, 1, 1};
    // Fits the picture inside the rectangle keeping its proportions instead of stretching it.
    bool preserveAspect = false;
    // Rounds the corners of a plain rectangle, in the rectangle's own units.
    float cornerRadius = 0;
    // Keeps presses from reaching the widgets drawn below it.
    bool blocksPointer = false;
    // Casts a shadow on the floor below it from every light whose shadows are on.
    bool castsShadow = false;
    // The backdrop of a screen that stands over everything until it is closed (a consent form, a full-screen
    // ad): while it is drawn, what lies under it shows as it was when it came up, and is not drawn again.
    bool holdsBelow = false;
};

}  // namespace platform
