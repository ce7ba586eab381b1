// The promotion panel: two containers filled with the same app buttons in a new random order on every
// catalogue load, a reload requested while an icon is missing, and a scroll view moved to its end.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"

class CrossPromoPopulate : public platform::Component {
  public:
    static platform::Ref<CrossPromoPopulate> instance;

    // Root: a UiButton. Its first child's first child: the icon's UiImage. The first UiText found (root
    // first, then depth-first): the name.
    platform::Template appbutton;
    platform::Ref<platform::SceneObject> panelCrossPromo;
    platform::Ref<platform::SceneObject> panelCrossButton;
    platform::Ref<platform::SceneObject> buttonScrollRect;

    platform::Routine GetItems();
    platform::Routine ScrollToLeft();
    // How many fills have run since the panel was made (the screens around it say when none has yet).
    int FillCount() const { return fillCount_; }

  protected:
    void OnCreated() override;

  private:
    void RemoveChildren(platform::SceneObject* container);
    int fillCount_ = 0;
};
