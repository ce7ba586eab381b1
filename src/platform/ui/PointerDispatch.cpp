/*
 * Carries queued pointer events to UI objects. In each frame's input phase the installed hook
 * drains the queue: a press picks the target under the pointer and holds it, and moves and the
 * release go to that held object wherever the pointer is. A click follows when the release still
 * lands on it. Handlers may destroy objects, so the held one is kept as a Ref and checked again
 * between steps.
 */
#include "platform/ui/PointerDispatch.h"

#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/ui/PointerTarget.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiTree.h"

namespace platform {
namespace {

// The enabled pointer targets on the object, in component order.
std::vector<PointerTarget*> TargetsOn(SceneObject& object) {
    // Collected before a handler runs, so one that adds a component does not disturb the loop over
    // Components().
    std::vector<PointerTarget*> targets;
    for (auto& component : object.Components()) {
        if (component->IsMarkedForDestroy() || !component->IsActiveAndEnabled()) continue;
        if (auto* target = dynamic_cast<PointerTarget*>(component.get())) targets.push_back(target);
    }
    return targets;
}

bool BlocksPointer(SceneObject& object) {
    auto* image = object.GetComponent<UiImage>();
    return image && image->blocksPointer && image->IsActiveAndEnabled();
}

template <class Send>
void SendToAll(SceneObject& object, Send send) {
    // Taken before the first handler, because the plain reference cannot tell whether the object
    // still exists.
    Ref<SceneObject> alive(object);
    for (auto* target : TargetsOn(object)) {
        // A handler may destroy the object; stop once it has.
        if (!alive || alive->IsMarkedForDestroy()) return;
        send(*target);
    }
}

}  // namespace

// Keeps the last hit of the walk, so later nodes override earlier ones. A blocking image without a
// target clears the result, which keeps the pointer from reaching what came before it; an object
// that has both counts as a target. Null when nothing is hit.
SceneObject* PointerDispatcher::TargetAt(Engine& engine, Vec2 screenPoint) {
    SceneObject* topmost = nullptr;
    WalkUi(engine, [&](const UiNode& node) {
        if (node.clip.Contains(screenPoint) && node.rect.Contains(screenPoint)) {
            if (!TargetsOn(*node.object).empty())
                topmost = node.object;
            else if (BlocksPointer(*node.object))
                topmost = nullptr;
        }
        return true;
    });
    return topmost;
}

void PointerDispatcher::SendDown(SceneObject& target, Vec2 point) {
    // Recorded before the handlers run; the press position goes out again with each later drag, up
    // and click.
    pressed_ = Ref<SceneObject>(target);
    pressPosition_ = point;
    PointerEventData data{point, point};
    SendToAll(target, [&](PointerTarget& t) { t.OnPointerDown(data); });
}

void PointerDispatcher::Dispatch(Engine& engine, const PointerEvent& event) {
    Vec2 point = event.screenPosition;
    switch (event.type) {
        case PointerEventType::Down: {
            // A press while another is held (a lost release) ends the old one first.
            if (auto* held = pressed_.Get()) {
                // The old target gets an up at the new point, but no click.
                PointerEventData data{point, pressPosition_};
                SendToAll(*held, [&](PointerTarget& t) { t.OnPointerUp(data); });
            }
            // Cleared before the lookup, so a press over nothing leaves no object held, and the
            // moves and release after it send nothing.
            pressed_.Reset();
            if (auto* target = TargetAt(engine, point)) SendDown(*target, point);
            break;
        }
        case PointerEventType::Move: {
            if (auto* held = pressed_.Get()) {
                PointerEventData data{point, pressPosition_};
                SendToAll(*held, [&](PointerTarget& t) { t.OnPointerDrag(data); });
            }
            break;
        }
        case PointerEventType::Up: {
            auto* held = pressed_.Get();
            // Emptied before the handlers run, so the press is over whatever they do.
            pressed_.Reset();
            if (!held) break;
            Ref<SceneObject> heldRef(held);
            PointerEventData data{point, pressPosition_};
            SendToAll(*held, [&](PointerTarget& t) { t.OnPointerUp(data); });
            // Tested after the up handlers, which may have destroyed, hidden or moved the object.
            // Pressing on one object and releasing on another clicks neither.
            if (heldRef && !heldRef->IsMarkedForDestroy() && TargetAt(engine, point) == heldRef.Get())
                SendToAll(*heldRef, [&](PointerTarget& t) { t.OnPointerClick(data); });
            break;
        }
    }
}

void PointerDispatcher::DispatchQueued(Engine& engine) {
    auto* input = engine.GetServices().Get<PointerInput>();
    if (!input) return;
    // Each event is applied and dispatched before the next, so handlers do not run against a batch
    // applied in advance.
    for (const auto& event : input->TakeQueued()) {
        input->Apply(event);
        Dispatch(engine, event);
    }
}

void InstallPointerDispatch(Engine& engine) {
    auto& services = engine.GetServices();
    // An input service that is already there is kept; the dispatcher is set anew, with no press
    // held.
    if (!services.Get<PointerInput>()) services.Set(std::make_shared<PointerInput>());
    services.Set(std::make_shared<PointerDispatcher>());
    // Looks the dispatcher up on each run instead of capturing it, so a replacement takes effect.
    engine.AddFrameHook(FramePhase::Input, [](Engine& e) {
        if (auto* dispatcher = e.GetServices().Get<PointerDispatcher>()) dispatcher->DispatchQueued(e);
    });
}

}  // namespace platform
