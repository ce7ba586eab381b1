// Lays the active children of its object out in a row, left to right, centred vertically.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Component.h"

namespace platform {

class UiRect;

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

  private:
    // The rectangles of the object and of each child, by child, found again only when the scene has
    // changed shape since they were found.
    void FindRects();
    bool found_ = false;
    std::uint64_t foundAt_ = 0;
    UiRect* ownRect_ = nullptr;
    std::vector<UiRect*> childRects_;
};

}  // namespace platform
