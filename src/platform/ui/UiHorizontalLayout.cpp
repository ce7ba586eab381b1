#include "platform/ui/UiHorizontalLayout.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/UiRect.h"

namespace platform {

void UiHorizontalLayout::Arrange() {
    auto* ownRect = Object().GetComponent<UiRect>();
    float x = paddingLeft;
    bool first = true;
    for (auto* child : Object().GetTransform().Children()) {
        if (!child->IsActiveSelf() || child->IsMarkedForDestroy()) continue;
        auto* rect = child->GetComponent<UiRect>();
        if (!rect) continue;
        if (!first) x += spacing;
        first = false;
        float width = rect->sizeDelta.x * child->GetTransform().localScale.x;
        rect->SetAnchors({0, 0.5f}, {0, 0.5f});
        rect->anchoredPosition = {x + width * rect->pivot.x, 0};
        x += width;
    }
    if (fitWidth && ownRect) ownRect->sizeDelta.x = x + paddingRight;
}

}  // namespace platform
