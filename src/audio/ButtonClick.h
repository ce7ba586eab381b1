// The click event of the sound triggers: a trigger on an object that carries a button hears that button's
// clicks, after the handlers the button had when the trigger woke up (so a toggle's own action runs first).
#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace audio_triggers {

// Adds `onClick` to the click handlers of the button on `trigger`'s object; false when there is none. The
// handler runs only while `trigger` lives and is enabled.
bool HearButtonClicks(platform::Component& trigger, std::function<void()> onClick);

}  // namespace audio_triggers
