// A button: runs its click handlers when a press and its release both land on it.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/PointerTarget.h"

namespace platform {

class UiButton : public Component, public PointerTarget {
  public:
    bool interactable = true;

    void AddClickHandler(std::function<void()> handler) { clickHandlers_.push_back(std::move(handler)); }
    // Runs the handlers as a click would (scripts and key bindings use it too).
    void Click();
    bool IsPressed() const { return pressed_; }

    void OnPointerDown(const PointerEventData&) override { pressed_ = interactable; }
    void OnPointerUp(const PointerEventData&) override { pressed_ = false; }
    void OnPointerClick(const PointerEventData&) override { Click(); }

  protected:
    void OnDisabled() override { pressed_ = false; }

  private:
    std::vector<std::function<void()>> clickHandlers_;
    bool pressed_ = false;
};

}  // namespace platform
