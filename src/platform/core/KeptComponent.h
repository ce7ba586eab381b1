// A component lookup kept across frames. GetComponent<T> searches an object's components by type; code that
// asks the same object every frame keeps the answer here and pays for the search again only when the scene
// has changed shape since (the engine's structure version moved: a component added, marked or destroyed, an
// object made, moved, marked or destroyed) or when it asks about another object.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace platform {

template <class T>
class KeptComponent {
  public:
    // What object.GetComponent<T>() returns now.
    T* Of(const SceneObject& object) {
        std::uint64_t version = object.GetEngine().StructureVersion();
        if (&object != object_ || !life_ || !life_->alive || version != version_) {
            object_ = &object;
            life_ = object.Life();
            version_ = version;
            found_ = object.GetComponent<T>();
        }
        return found_;
    }
    // What ref->GetComponent<T>() returns now, or nullptr once the object is gone.
    T* Of(const Ref<SceneObject>& ref) {
        const SceneObject* object = ref.Get();
        return object ? Of(*object) : nullptr;
    }

  private:
    const SceneObject* object_ = nullptr;
    std::shared_ptr<LifeFlag> life_;
    std::uint64_t version_ = 0;
    T* found_ = nullptr;
};

}  // namespace platform
