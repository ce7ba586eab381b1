// Clips what an object's children draw, and where they take presses, to the object's own rectangle (as a
// scroll view clips its content), for effects that must stay inside their area.
#pragma once

#include "platform/core/Component.h"

namespace platform {

class UiClip : public Component {};

}  // namespace platform
