/*
 * Keeps the object tree consistent and spreads active state down it. Only local poses are stored;
 * world poses are worked out on demand by recursing through the parents, so moving a parent moves
 * its whole subtree without any update step. Changes to the parent link or to an object's own
 * active flag both end in RefreshHierarchyActivity, which runs component callbacks and may
 * therefore re-enter this code. The links between objects are raw pointers, while each object owns
 * its components.
 */
#include "platform/core/SceneObject.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace platform {

std::string TextForm(const SceneObject& object) { return object.name + " (SceneObject)"; }

// A root has no sibling list to search, so each root reports 0.
int Transform::SiblingIndex() const {
    if (!parent_) return 0;
    auto& siblings = parent_->transform_.children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), &owner_) - siblings.begin());
}

void Transform::SetParent(SceneObject* parent, bool keepWorldPose) {
    if (parent == &owner_) return;
    for (SceneObject* up = parent; up; up = up->transform_.parent_)
        if (up == &owner_) return;  // would make a cycle
    // Read before parent_ changes, because the world getters follow the current parent link.
    Vec3 worldPosition = WorldPosition();
    Quat worldRotation = WorldRotation();
    Vec3 worldScale = WorldScale();
    if (parent_) {
        auto& siblings = parent_->transform_.children_;
        // Removing before appending means that setting the same parent again moves the object to
        // the end of the list.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &owner_), siblings.end());
    }
    parent_ = parent;
    if (parent_) parent_->transform_.children_.push_back(&owner_);
    owner_.GetEngine().NoteStructureChange();
    // Under an object that is going away (made by one of its destruction steps, say): it goes too.
    if (parent_ && parent_->markedForDestroy_ && !owner_.markedForDestroy_)
        owner_.GetEngine().Destroy(owner_);
    if (keepWorldPose) {
        SetWorldPosition(worldPosition);
        SetWorldRotation(worldRotation);
        Vec3 parentScale = parent_ ? parent_->transform_.WorldScale() : Vec3{1, 1, 1};
        // On an axis where the parent's scale is zero nothing can be divided, so the world scale
        // is stored as it is. Otherwise world 2 under parent 4 gives local 0.5.
        localScale = {parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                      parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                      parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z};
    }
    // Comes last, so callbacks started here see the new parent and pose. A root counts as having
    // an active parent.
    owner_.RefreshHierarchyActivity(parent_ ? parent_->IsActiveInHierarchy() : true);
}

Vec3 Transform::WorldPosition() const {
    if (!parent_) return localPosition;
    const Transform& p = parent_->transform_;
    // Scale, then rotate, then translate: local x 1 under an unrotated root at x 5 with scale 2
    // lands at 7.
    return p.WorldPosition() + p.WorldRotation().Rotate(Scale(localPosition, p.WorldScale()));
}

Quat Transform::WorldRotation() const {
    if (!parent_) return localRotation;
    return parent_->transform_.WorldRotation() * localRotation;
}

Vec3 Transform::WorldScale() const {
    if (!parent_) return localScale;
    return Scale(parent_->transform_.WorldScale(), localScale);
}

void Transform::SetWorldPosition(Vec3 position) {
    if (!parent_) {
        localPosition = position;
        return;
    }
    const Transform& p = parent_->transform_;
    // Undoes WorldPosition in reverse order: with that same parent, 7 becomes (7 - 5) / 2 = 1.
    Vec3 local = p.WorldRotation().Inverse().Rotate(position - p.WorldPosition());
    Vec3 s = p.WorldScale();
    localPosition = {s.x != 0 ? local.x / s.x : local.x, s.y != 0 ? local.y / s.y : local.y,
                     s.z != 0 ? local.z / s.z : local.z};
}

void Transform::SetWorldRotation(Quat rotation) {
    // The inverse goes on the left because WorldRotation multiplies parent by local, in that
    // order.
    localRotation = parent_ ? parent_->transform_.WorldRotation().Inverse() * rotation : rotation;
}

SceneObject::SceneObject(Engine& engine, std::string name)
    : name(std::move(name)), engine_(engine), transform_(*this) {}

// The flag drops before the members are destroyed, so a Ref to this object already reads null
// while its components are being torn down.
SceneObject::~SceneObject() { EndLife(); }

bool SceneObject::IsActiveInHierarchy() const { return activeInHierarchy_; }

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    auto* parent = transform_.parent_;
    RefreshHierarchyActivity(parent ? parent->IsActiveInHierarchy() : true);
}

void SceneObject::RefreshHierarchyActivity(bool parentActive) {
    bool nowActive = parentActive && activeSelf_;
    if (nowActive != activeInHierarchy_) {
        // Set before the callbacks, so they read the new state.
        activeInHierarchy_ = nowActive;
        // Iterate by index: a step may add components to this object.
        for (size_t i = 0; i < components_.size(); ++i) {
            Component& component = *components_[i];
            if (component.markedForDestroy_) continue;
            if (nowActive) {
                engine_.WakeSteps(component);
                if (!component.created_) {
                    engine_.RunCreation(component);
                } else if (component.enabled_ && !component.enabledCalled_) {
                    // Marked before the call, so a nested refresh cannot call OnEnabled a second
                    // time; OnDisabled runs only when this mark is set.
                    component.enabledCalled_ = true;
                    component.OnEnabled();
                }
            } else {
                if (component.enabledCalled_) {
                    component.enabledCalled_ = false;
                    component.OnDisabled();
                }
                // Applies even to a component that never had OnEnabled called.
                engine_.StopRoutinesOf(component);
            }
        }
    }
    // Children may change while callbacks run; walk a copy.
    auto children = transform_.children_;
    // Passes the field instead of nowActive, since a callback may have switched this object again.
    for (auto* child : children) child->RefreshHierarchyActivity(activeInHierarchy_);
}

void SceneObject::KeepAcrossSceneLoads() {
    SceneObject* root = this;
    while (root->transform_.parent_) root = root->transform_.parent_;
    // The mark goes on the root, so asking from a child marks the top of its tree.
    root->survivesSceneLoad_ = true;
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (auto* child : transform_.children_) {
        if (child->name != head) continue;
        if (slash == std::string_view::npos) return child;
        // Siblings may share a name: for "Panel/Button", a first Panel without a Button does not
        // end the search, and the next Panel is tried.
        if (auto* found = child->FindChild(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    Component& ref = *component;
    // Set before Register, so the engine receives a component that already knows its object.
    ref.object_ = this;
    components_.push_back(std::move(component));
    engine_.NoteStructureChange();
    engine_.Register(ref);
}

}  // namespace platform
