// Engine service: the size in pixels of what the frame is drawn into (the window or the off-screen picture).
#pragma once

namespace platform {

struct ScreenSize {
    int widthPixels = 540;
    int heightPixels = 960;
};

}  // namespace platform
