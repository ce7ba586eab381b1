// Where the stage's controls are on screen, and a screenshot of it, for scripts and tests.
#pragma once

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

// Scrolls the palette so that image i lies wholly in view (centred when it did not), then gives its centre in
// screen pixels.
bool ScrollPaletteToImage(platform::Engine& engine, int paletteIndex, platform::Vec2& screenPoint);
// Centre of stage position j's hit area in screen pixels.
bool PositionCenter(platform::Engine& engine, int positionIndex, platform::Vec2& screenPoint);
// Centre of the reset control in screen pixels.
bool ResetControlCenter(platform::Engine& engine, platform::Vec2& screenPoint);
// Centre of the first object named `name` in screen pixels; false when there is none or no canvas is above
// it.
bool NamedObjectCenter(platform::Engine& engine, const std::string& name, platform::Vec2& screenPoint);
// Draws the current frame and saves it as PNG; uses an off-screen picture of the screen's size when no
// renderer is installed.
bool SaveScreenshot(platform::Engine& engine, const std::string& pngPath);
