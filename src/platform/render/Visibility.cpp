#include "platform/render/Visibility.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace platform {
void SendVisibilityEvent(SceneObject& object, bool visible) {
    object.GetEngine().RaiseVisibilityChange(object, visible);
}

void VisibilityTracker::Update(const std::vector<SceneObject*>& visibleNow) {
    std::vector<Ref<SceneObject>> previous;
    previous.swap(visible_);
    for (auto* object : visibleNow) visible_.emplace_back(object);
    for (auto& old : previous) {
        auto* object = old.Get();
        if (!object || object->IsMarkedForDestroy()) continue;
        if (std::find(visibleNow.begin(), visibleNow.end(), object) == visibleNow.end())
            SendVisibilityEvent(*object, false);
    }
    for (auto* object : visibleNow) {
        bool wasVisible = std::any_of(previous.begin(), previous.end(),
                                      [&](const Ref<SceneObject>& r) { return r.Get() == object; });
        if (!wasVisible) SendVisibilityEvent(*object, true);
    }
}

bool VisibilityTracker::IsVisible(const SceneObject& object) const {
    return std::any_of(visible_.begin(), visible_.end(),
                       [&](const Ref<SceneObject>& r) { return r.Get() == &object; });
}

}  // namespace platform
