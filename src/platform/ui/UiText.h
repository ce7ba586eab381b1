// A text element drawn with the UI font into its rectangle, centred vertically.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace platform {

enum class TextAlign : int { Left = 0, Center = 1, Right = 2 };

class UiText : public Component {
  public:
    std::string text;     // UTF-8
    float fontSize = 48;  // canvas units
    Color color{1, 1, 1, 1};
    TextAlign align = TextAlign::Center;
    bool bold = false;
    // Wraps at the rectangle's width, line after line from the top.
    bool wrap = false;
    // A coloured rim around the letters, in canvas units; 0 draws none.
    float outlineWidth = 0;
    Color outlineColor{0, 0, 0, 1};
};

}  // namespace platform
