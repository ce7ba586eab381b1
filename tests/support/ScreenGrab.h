// The whole screen of a virtual X display as RGBA pixels, through xwd (x11-apps): what the X server shows,
// for comparing with what a program drew.
#pragma once

#include <string>

#include "platform/render/ImageStore.h"

namespace testing_support {

// Whether xwd is on the PATH.
bool HasScreenGrabber();
// Dumps the root window of `display` (":N") into `dumpPath` and reads it back into `image` (opaque RGBA);
// false with `error` set when xwd fails or writes a form this reader does not know.
bool GrabScreen(const std::string& display, const std::string& dumpPath, platform::DecodedImage& image,
                std::string& error);

}  // namespace testing_support
