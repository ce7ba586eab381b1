#include "platform/render/Visibility.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace platform {
void SendVisibilityEvent(SceneObject& object, bool visible) {
    object.GetEngine().RaiseVisibilityChange(object, visible);
}

void VisibilityTracker::Update(const std::vector<SceneObject*>& visibleNow, std::uint64_t structureVersion) {
    // Most frames show the same objects in the same order: nothing to tell, nothing to copy. With the scene's
    // shape unchanged that is a compare of addresses, reading nothing of the objects'.
    if (structureVersion == version_ && visibleNow == addresses_) return;
    version_ = structureVersion;
    addresses_ = visibleNow;
    if (visibleNow.size() == visible_.size() &&
        std::equal(visibleNow.begin(), visibleNow.end(), visible_.begin(),
                   [](const SceneObject* now, const Ref<SceneObject>& was) { return was.Get() == now; }))
        return;
    previous_.swap(visible_);
    visible_.clear();
    for (auto* object : visibleNow) visible_.emplace_back(object);
    for (auto& old : previous_) {
        auto* object = old.Get();
        if (!object || object->IsMarkedForDestroy()) continue;
        if (std::find(visibleNow.begin(), visibleNow.end(), object) == visibleNow.end())
            SendVisibilityEvent(*object, false);
    }
    for (auto* object : visibleNow) {
        bool wasVisible = std::any_of(previous_.begin(), previous_.end(),
                                      [&](const Ref<SceneObject>& r) { return r.Get() == object; });
        if (!wasVisible) SendVisibilityEvent(*object, true);
    }
    previous_.clear();
}

bool VisibilityTracker::IsVisible(const SceneObject& object) const {
    return std::any_of(visible_.begin(), visible_.end(),
                       [&](const Ref<SceneObject>& r) { return r.Get() == &object; });
}

}  // namespace platform
