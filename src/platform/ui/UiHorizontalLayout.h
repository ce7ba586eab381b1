// Lays the active children of its object out in a row, left to right, centred vertically.
#pragma once

#include "platform/core/Component.h"

namespace platform {

class UiHorizontalLayout : public Component {
  public:
    float spacing = 0;  // own units between two children
    float paddingLeft = 0;
    float paddingRight = 0;
    // Sets the object's own width to fit the row (for scroll view content).
    bool fitWidth = false;

    // Places the children now; runs on creation and every frame so late changes are followed.
    void Arrange();

  protected:
    void OnCreated() override { Arrange(); }
    void OnFrame() override { Arrange(); }
};

}  // namespace platform
