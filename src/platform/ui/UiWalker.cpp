/*
 * Keeps the UI trees as parallel arrays in parent-first order, so that entries_[i] describes an
 * object and frames_[i] holds its node for the current walk. Each walk first asks IsCurrent, and a
 * false answer makes Rebuild fill the arrays through AddSubtree. StartRoot, ChildClip and
 * ChildNode then compute the live layout, parent before child, since a child's node is derived
 * from its parent's frame. Cached pointers may outlive their objects, so the life flag beside them
 * is read before they are followed.
 */
#include "platform/ui/UiWalker.h"

#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiClip.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiSlider.h"
#include "platform/ui/UiText.h"

namespace platform {
namespace {

constexpr float kRadToDeg = 57.29577951308232f;
const RectLayout kFillParent{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

// The rotation about the depth axis; UI objects rarely turn about the others, and most do not turn at all.
float DepthAngleDegrees(const Quat& rotation) {
    // For a unit quaternion turning about depth alone this gives the angle without the full Euler
    // conversion. With w = z = 0.7071 the arguments are 1 and 0, so the result is 90 degrees.
    if (rotation.x == 0 && rotation.y == 0) {
        if (rotation.z == 0) return 0;
        return std::atan2(2.0f * rotation.w * rotation.z, 1.0f - 2.0f * rotation.z * rotation.z) * kRadToDeg;
    }
    return rotation.ToEulerDegrees().z;
}

// Without the CanvasChanges service the version stays 0, which equals the initial canvasVersion_;
// the test of rebuilds_ in IsCurrent is what forces the first build.
std::uint64_t CanvasVersion(Engine& engine) {
    auto* changes = engine.GetServices().Get<CanvasChanges>();
    return changes ? changes->version : 0;
}

}  // namespace

bool UiWalker::IsCurrent(Engine& engine) const {
    if (rebuilds_ == 0 || CanvasVersion(engine) != canvasVersion_) return false;
    int previousOrder = 0;
    // The roots are checked on every walk, ahead of the structure shortcut below. The life flag
    // comes first in the test because root.canvas may point to a destroyed canvas. Sort orders 1,
    // 3, 5 pass; if the middle one becomes 6, the third root fails the comparison and the list is
    // rebuilt.
    for (size_t i = 0; i < roots_.size(); ++i) {
        const Root& root = roots_[i];
        if (!root.life->alive || root.canvas->IsMarkedForDestroy()) return false;
        // A changed sort order may change the draw order.
        if (i > 0 && root.canvas->sortOrder < previousOrder) return false;
        previousOrder = root.canvas->sortOrder;
    }
    // Nothing in the scene changed shape since the list was last found whole.
    if (engine.StructureVersion() == checkedStructure_) return true;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!EntryIsCurrent(i)) return false;
    // Recorded only after all entries passed, so a failed check is never remembered as a good one.
    checkedStructure_ = engine.StructureVersion();
    return true;
}

bool UiWalker::EntryIsCurrent(size_t index) const {
    const Entry& entry = entries_[index];
    if (!entry.life->alive) return false;
    // Components are compared slot by slot, so a reordering counts as a change too. The address
    // alone is not enough: a new component may be allocated where a destroyed one lay, and then
    // only the old life flag tells them apart.
    const auto& components = entry.object->Components();
    if (components.size() != static_cast<size_t>(entry.componentCount)) return false;
    for (int k = 0; k < entry.componentCount; ++k) {
        const CachedComponent& cached = components_[static_cast<size_t>(entry.componentFirst + k)];
        if (components[static_cast<size_t>(k)].get() != cached.component || !cached.life->alive) return false;
    }
    // A widget marked for destroy counts as gone at once, as GetComponent has it.
    for (const Component* widget :
         {static_cast<const Component*>(entry.rect), static_cast<const Component*>(entry.scroll),
          static_cast<const Component*>(entry.clip), static_cast<const Component*>(entry.image),
          static_cast<const Component*>(entry.text), static_cast<const Component*>(entry.slider),
          static_cast<const Component*>(entry.button)})
        if (widget && widget->IsMarkedForDestroy()) return false;
    const auto& children = entry.object->GetTransform().Children();
    if (children.size() != static_cast<size_t>(entry.childCount)) return false;
    // The first child's entry follows its parent's, and each further child starts where the
    // previous subtree ends. With the parent at 4 and a first child that has two descendants,
    // entries 5 to 7 belong to that child, its end is 8, and the second child must be at 8.
    size_t child = index + 1;
    for (SceneObject* object : children) {
        if (entries_[child].object != object) return false;
        child = static_cast<size_t>(entries_[child].end);
    }
    return true;
}

void UiWalker::Rebuild(Engine& engine) {
    ++rebuilds_;
    canvasVersion_ = CanvasVersion(engine);
    checkedStructure_ = engine.StructureVersion();
    roots_.clear();
    entries_.clear();
    components_.clear();
    for (Canvas* canvas : CanvasesInDrawOrder(engine)) {
        // The root's first entry is the list's size before AddSubtree appends to it.
        roots_.push_back({canvas, canvas->Life(), static_cast<int>(entries_.size())});
        AddSubtree(canvas->Object());
    }
    frames_.assign(entries_.size(), UiWidgetNode{});
    for (size_t i = 0; i < frames_.size(); ++i) frames_[i].place = i;
}

// Inactive objects are listed as well, because their flags are read during the walk. The entry is
// reached by index after the recursion, since adding the children may reallocate entries_, and its
// end is known only once they are all in.
void UiWalker::AddSubtree(SceneObject& object) {
    size_t index = entries_.size();
    Entry entry;
    entry.object = &object;
    entry.life = object.Life();
    entry.componentFirst = static_cast<int>(components_.size());
    entry.componentCount = static_cast<int>(object.Components().size());
    for (const auto& component : object.Components())
        components_.push_back({component.get(), component->Life()});
    entry.childCount = object.GetTransform().ChildCount();
    entry.rect = object.GetComponent<UiRect>();
    entry.scroll = object.GetComponent<UiScrollView>();
    entry.clip = object.GetComponent<UiClip>();
    entry.image = object.GetComponent<UiImage>();
    entry.text = object.GetComponent<UiText>();
    entry.slider = object.GetComponent<UiSlider>();
    entry.button = object.GetComponent<UiButton>();
    // A leaf with just a button, clip or scroll view is bare too, so WalkWidgets passes over it.
    entry.bare = !entry.image && !entry.text && !entry.slider && entry.childCount == 0;
    entries_.push_back(std::move(entry));
    for (SceneObject* child : object.GetTransform().Children()) AddSubtree(*child);
    entries_[index].end = static_cast<int>(entries_.size());
}

void UiWalker::StartRoot(const Root& root, UiWidgetNode& node) const {
    const Entry& entry = entries_[static_cast<size_t>(root.first)];
    Canvas& canvas = *root.canvas;
    // The reset below would clear the place that Rebuild assigned, so it is carried across.
    size_t place = node.place;
    node = UiWidgetNode{};
    node.place = place;
    node.object = &canvas.Object();
    node.canvas = &canvas;
    node.camera = canvas.Camera();
    node.frame = CanvasFrame(canvas.ScreenPixels(), node.camera);
    node.rect = FrameToScreen(node.frame, node.camera);
    node.clip = node.rect;
    node.angleDegrees = DepthAngleDegrees(canvas.Object().GetTransform().localRotation);
    node.image = entry.image;
    node.text = entry.text;
    node.slider = entry.slider;
    node.button = entry.button;
}

// Needs the parent's node already filled in this walk. The condition has to match the one in
// WalkChildren of UiTree.cpp, or the two walks would clip differently.
ScreenRect UiWalker::ChildClip(size_t parentIndex) const {
    const UiWidgetNode& parent = frames_[parentIndex];
    const UiScrollView* scroll = entries_[parentIndex].scroll;
    const UiClip* clip = entries_[parentIndex].clip;
    return (scroll && scroll->clipContent && scroll->IsActiveAndEnabled()) ||
                   (clip && clip->IsActiveAndEnabled())
               ? parent.clip.Intersect(parent.rect)
               : parent.clip;
}

// The node still holds the previous walk's values and is not reset, so every field except place
// must be written here; a field added to UiWidgetNode needs its line as well.
void UiWalker::ChildNode(size_t parentIndex, const Entry& entry, const ScreenRect& clip,
                         UiWidgetNode& node) const {
    const UiWidgetNode& parent = frames_[parentIndex];
    const auto& transform = entry.object->GetTransform();
    const RectLayout& layout = entry.rect ? static_cast<const RectLayout&>(*entry.rect) : kFillParent;
    node.object = entry.object;
    node.canvas = parent.canvas;
    node.camera = parent.camera;
    node.frame = ChildFrame(parent.frame, layout, {transform.localPosition.x, transform.localPosition.y},
                            {transform.localScale.x, transform.localScale.y});
    node.rect = FrameToScreen(node.frame, node.camera);
    node.clip = clip;
    node.angleDegrees = parent.angleDegrees + DepthAngleDegrees(transform.localRotation);
    node.image = entry.image;
    node.text = entry.text;
    node.slider = entry.slider;
    node.button = entry.button;
}

}  // namespace platform
