/*
 * Walks the children in order with a running x and writes each one's anchors and position, then
 * optionally the object's own width. Arrange first calls FindRects, whose list runs parallel to
 * the child list, so both are read with one index. Children that are inactive, being destroyed or
 * without a UiRect take no space.
 */
#include "platform/ui/UiHorizontalLayout.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiRect.h"

namespace platform {

void UiHorizontalLayout::FindRects() {
    std::uint64_t version = GetEngine().StructureVersion();
    // The size test keeps every index used by Arrange inside childRects_.
    if (found_ && version == foundAt_ && childRects_.size() == Object().GetTransform().Children().size())
        return;
    found_ = true;
    foundAt_ = version;
    ownRect_ = Object().GetComponent<UiRect>();
    childRects_.clear();
    for (auto* child : Object().GetTransform().Children())
        childRects_.push_back(child->GetComponent<UiRect>());
}

void UiHorizontalLayout::Arrange() {
    FindRects();
    float x = paddingLeft;
    bool first = true;
    const auto& children = Object().GetTransform().Children();
    for (size_t i = 0; i < children.size(); ++i) {
        SceneObject* child = children[i];
        if (!child->IsActiveSelf() || child->IsMarkedForDestroy()) continue;
        UiRect* rect = childRects_[i];
        if (!rect) continue;
        if (!first) x += spacing;
        first = false;
        float width = rect->sizeDelta.x * child->GetTransform().localScale.x;
        rect->SetAnchors({0, 0.5f}, {0, 0.5f});
        // Offsetting by the pivot puts the left edge at x: with padding 10, spacing 5, centred
        // pivots and widths 100 and 50, the pivots land at 60 and 140.
        rect->anchoredPosition = {x + width * rect->pivot.x, 0};
        x += width;
    }
    if (fitWidth && ownRect_) ownRect_->sizeDelta.x = x + paddingRight;
}

}  // namespace platform
