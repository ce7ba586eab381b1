// The palette's header: what to do next. While every position holds a placed cat it says that a cat from
// the palette dropped on one swaps it.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/UiText.h"
#include "stage/UIControl.h"

class PaletteHeader : public platform::Component {
  public:
    platform::Ref<UIControl> control;
    platform::Ref<platform::UiText> text;
    std::string openText = "Drag a cat onto the stage!";
    std::string fullText = "Stage full! Drop a cat on one to swap";

    bool ShowsFull() const { return full_; }

  protected:
    void OnFrame() override;

  private:
    bool full_ = false;
};
