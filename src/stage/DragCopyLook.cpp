/*
 * Shows the halo exactly while a dragged copy exists, and each such frame matches its position and
 * size to the copy.
 */
#include "stage/DragCopyLook.h"

#include <algorithm>

#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"

void DragCopyLook::OnFrame() {
    if (!halo) return;
    platform::UiImage* copy = control ? control->DraggedImage().Get() : nullptr;
    bool shown = copy != nullptr;
    if (halo->IsActiveSelf() != shown) halo->SetActive(shown);
    if (!shown) return;
    auto& from = copy->Object().GetTransform();
    auto& to = halo->GetTransform();
    to.localPosition = from.localPosition;
    auto* copyRect = copyRect_.Of(copy->Object());
    auto* haloRect = haloRect_.Of(*halo);
    if (copyRect && haloRect) {
        // The longer side sets a square: a 100 by 80 copy at scale 1.3 gets 130 by 130.
        float side = std::max(copyRect->sizeDelta.x, copyRect->sizeDelta.y) * haloScale;
        haloRect->sizeDelta = {side, side};
    }
}
