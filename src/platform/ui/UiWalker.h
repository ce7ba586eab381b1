// The per-frame UI walk of the renderer, kept as a flat list of the UI trees so a steady frame does no
// allocation and no component lookup.
//
// The list holds, in draw order, every object under each root canvas with its widget components already
// found, and checks each frame (in full only when the engine's structure version moved) that nothing it
// relies on has changed: an object or component destroyed or marked, a component added or removed, a child
// added, removed or moved, a canvas created, enabled or disabled. Any change rebuilds the list before the
// walk. Flags that change often (active, enabled) and all layout values are read live, so the walk visits
// exactly what WalkUi would.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiTree.h"

namespace platform {

class Component;
class UiButton;
class UiClip;
class UiImage;
class UiRect;
class UiScrollView;
class UiSlider;
class UiText;

// A node of the walk with the widgets found on its object (nullptr when absent).
struct UiWidgetNode : UiNode {
    UiImage* image = nullptr;
    UiText* text = nullptr;
    UiSlider* slider = nullptr;
    UiButton* button = nullptr;
    // Its place in the walk's list, the same from frame to frame until the list is rebuilt: a visitor may
    // keep what it found for the node by it (and must check that it still holds, as the place may come to
    // hold another object after a rebuild).
    std::size_t place = 0;
};

class UiWalker {
  public:
    // Visits as WalkUi does. The visitor returns false to skip the node's children; it must not create,
    // destroy, move or reparent objects or add components.
    template <class Visit>
    void Walk(Engine& engine, Visit&& visit) {
        WalkFrom<false>(engine, visit);
    }
    // As Walk, leaving out the objects with no image, text or slider and no children: nothing there is
    // drawn, and nothing below them is visited.
    template <class Visit>
    void WalkWidgets(Engine& engine, Visit&& visit) {
        WalkFrom<true>(engine, visit);
    }

    // Rebuilds counted, for tests of the cache.
    int RebuildCount() const { return rebuilds_; }
    // The places of the list (UiWidgetNode::place is below this).
    std::size_t Places() const { return frames_.size(); }

  private:
    struct Entry {
        SceneObject* object = nullptr;
        std::shared_ptr<LifeFlag> life;
        int end = 0;             // one past the last entry of this subtree
        int componentFirst = 0;  // the object's components in components_
        int componentCount = 0;
        int childCount = 0;
        const UiRect* rect = nullptr;
        const UiScrollView* scroll = nullptr;
        const UiClip* clip = nullptr;
        UiImage* image = nullptr;
        UiText* text = nullptr;
        UiSlider* slider = nullptr;
        UiButton* button = nullptr;
        bool bare = false;  // no image, text or slider, and no children
    };
    struct CachedComponent {
        const Component* component = nullptr;
        std::shared_ptr<LifeFlag> life;
    };
    struct Root {
        Canvas* canvas = nullptr;
        std::shared_ptr<LifeFlag> life;
        int first = 0;
    };

    bool IsCurrent(Engine& engine) const;
    bool EntryIsCurrent(size_t index) const;
    void Rebuild(Engine& engine);
    void AddSubtree(SceneObject& object);
    void StartRoot(const Root& root, UiWidgetNode& node) const;
    // What the children of a node may draw on: the same for all of them, so found once per parent.
    ScreenRect ChildClip(size_t parentIndex) const;
    void ChildNode(size_t parentIndex, const Entry& entry, const ScreenRect& clip, UiWidgetNode& node) const;

    template <bool kWidgetsOnly, class Visit>
    void WalkFrom(Engine& engine, Visit& visit) {
        if (!IsCurrent(engine)) Rebuild(engine);
        for (const Root& root : roots_) {
            if (!root.canvas->IsActiveAndEnabled()) continue;
            size_t index = static_cast<size_t>(root.first);
            UiWidgetNode& node = frames_[index];
            StartRoot(root, node);
            if (visit(static_cast<const UiWidgetNode&>(node))) WalkSubtree<kWidgetsOnly>(index, visit);
        }
    }

    template <bool kWidgetsOnly, class Visit>
    void WalkSubtree(size_t parentIndex, Visit& visit) {
        const Entry& parent = entries_[parentIndex];
        if (parent.childCount == 0) return;
        const ScreenRect clip = ChildClip(parentIndex);
        size_t child = parentIndex + 1;
        for (int i = 0; i < parent.childCount; ++i) {
            const Entry& entry = entries_[child];
            size_t next = static_cast<size_t>(entry.end);
            if ((!kWidgetsOnly || !entry.bare) && entry.object->IsActiveSelf() &&
                !entry.object->IsMarkedForDestroy()) {
                UiWidgetNode& node = frames_[child];
                ChildNode(parentIndex, entry, clip, node);
                if (visit(static_cast<const UiWidgetNode&>(node))) WalkSubtree<kWidgetsOnly>(child, visit);
            }
            child = next;
        }
    }

    std::vector<Root> roots_;
    std::vector<Entry> entries_;
    std::vector<UiWidgetNode> frames_;  // the nodes of this walk, by entry
    std::vector<CachedComponent> components_;
    std::uint64_t canvasVersion_ = 0;
    mutable std::uint64_t checkedStructure_ =
        0;  // the engine's structure version the list was last checked at
    int rebuilds_ = 0;
};

}  // namespace platform
