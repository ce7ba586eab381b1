// Scene objects: name, tag, active flag, transform (parent, ordered children, local pose) and components.
// Objects are owned by the engine; keep Ref<SceneObject> across frames, never raw pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace platform {

class Engine;
class SceneObject;

enum HideFlags : std::uint32_t {
    kHideNone = 0,
    kHideInHierarchy = 1u << 0,
    kHideInInspector = 1u << 1,
    kNotSavedInEditor = 1u << 2,
    kNotEditable = 1u << 3,
    kNotSavedInBuild = 1u << 4,
    kNotUnloadedWhenUnused = 1u << 5,
    // Neither saved nor unloaded: the object lives as long as the run.
    kDontSave = kNotSavedInEditor | kNotSavedInBuild | kNotUnloadedWhenUnused,
};

// The printable form of a scene object in log lines: its name and its kind, "Name (SceneObject)".
std::string TextForm(const SceneObject& object);

class Transform {
  public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& Object() const { return owner_; }
    SceneObject* Parent() const { return parent_; }
    const std::vector<SceneObject*>& Children() const { return children_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    SceneObject* Child(int index) const { return children_.at(static_cast<size_t>(index)); }
    int SiblingIndex() const;

    // Moves under `parent` (nullptr: scene root) as its last child. With keepWorldPose false the local pose
    // stays as it is; with true the local pose is recomputed so the world pose does not change.
    void SetParent(SceneObject* parent, bool keepWorldPose = false);

    Vec3 localPosition{};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};

    Vec3 WorldPosition() const;
    Quat WorldRotation() const;
    Vec3 WorldScale() const;  // ignores rotation skew, enough for a 2-D stage
    void SetWorldPosition(Vec3 position);
    void SetWorldRotation(Quat rotation);
    // Replaces any rotation: the world rotation becomes these Euler angles in degrees.
    void SetWorldEulerDegrees(Vec3 degrees) { SetWorldRotation(Quat::FromEulerDegrees(degrees)); }
    Vec3 WorldEulerDegrees() const { return WorldRotation().ToEulerDegrees(); }

  private:
    friend class SceneObject;
    friend class Engine;
    SceneObject& owner_;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
};

class SceneObject : public HasLife {
  public:
    SceneObject(Engine& engine, std::string name);
    ~SceneObject();

    Engine& GetEngine() const { return engine_; }
    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }

    std::string name;
    std::string tag = "Untagged";
    std::uint32_t hideFlags = kHideNone;

    bool IsActiveSelf() const { return activeSelf_; }
    bool IsActiveInHierarchy() const;
    void SetActive(bool active);

    bool IsMarkedForDestroy() const { return markedForDestroy_; }
    bool SurvivesSceneLoad() const { return survivesSceneLoad_; }
    // Keeps this object (a root, or moved to the root) alive across scene loads.
    void KeepAcrossSceneLoads();
    bool CompareTag(std::string_view other) const { return tag == other; }

    // Adds a component; `configure` sets its settings before its creation step runs.
    template <class T, class Configure>
    T& AddComponent(Configure&& configure) {
        static_assert(std::is_base_of_v<Component, T>,
                      "AddComponent<T>: T must derive from platform::Component");
        auto owned = std::make_unique<T>();
        T& component = *owned;
        configure(component);
        Attach(std::move(owned));
        return component;
    }
    template <class T>
    T& AddComponent() {
        return AddComponent<T>([](T&) {});
    }

    // First component of type T on this object (not yet destroyed), or nullptr.
    template <class T>
    T* GetComponent() const {
        for (auto& component : components_)
            if (!component->markedForDestroy_)
                if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Finds a direct or deeper child by name path ("Panel/Button").
    SceneObject* FindChild(std::string_view path) const;

  private:
    friend class Engine;
    friend class Component;
    friend class Transform;
    void Attach(std::unique_ptr<Component> component);
    void RefreshHierarchyActivity(bool parentActive);

    Engine& engine_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool markedForDestroy_ = false;
    bool survivesSceneLoad_ = false;
    std::uint64_t creationIndex_ = 0;
};

template <class T>
T* SceneObject::GetComponentInChildren() const {
    if (auto* own = GetComponent<T>()) return own;
    for (auto* child : transform_.Children())
        if (auto* found = child->GetComponentInChildren<T>()) return found;
    return nullptr;
}

}  // namespace platform
