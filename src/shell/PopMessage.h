// The toast: shows a short text in a pop-up for 2 seconds of scaled time, then removes it. Every Show makes
// its own pop-up, a clone of popup_prefab placed as the last child of this component's object, so later
// pop-ups draw above earlier ones.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/Template.h"

class PopMessage : public platform::Component {
  public:
    static platform::Ref<PopMessage> Instance;

    // A tree that holds a text element on its root or one of its descendants.
    platform::Template popup_prefab;

    void Show(std::string message);
    // Shows `message` on the scene's pop-up when there is one (a scene without it shows nothing).
    static void ShowOnInstance(std::string message);

  protected:
    void OnCreated() override;

  private:
    platform::Routine StartMessage(std::string message);
};
