// Delivers pointer events to UI widgets: a press goes to the topmost widget under the pointer that takes
// presses, moves and the release go to that same widget, and a release that lands on it is also a click.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/input/PointerInput.h"

namespace platform {

class Engine;
class SceneObject;

// Engine service: GetServices().Get<PointerDispatcher>().
class PointerDispatcher {
  public:
    // Takes the events queued in the PointerInput service and delivers them in order, updating its position.
    void DispatchQueued(Engine& engine);
    void Dispatch(Engine& engine, const PointerEvent& event);

    // The topmost object under the point with an enabled pointer target, or nullptr when there is none or an
    // image that blocks presses covers it.
    static SceneObject* TargetAt(Engine& engine, Vec2 screenPoint);
    SceneObject* PressedObject() const { return pressed_.Get(); }

  private:
    void SendDown(SceneObject& target, Vec2 point);
    Ref<SceneObject> pressed_;
    Vec2 pressPosition_{};
};

// Registers the PointerInput service (unless present), the dispatcher and the input-phase hook that runs it.
void InstallPointerDispatch(Engine& engine);

}  // namespace platform
