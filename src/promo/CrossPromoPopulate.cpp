/*
 * Fills two containers with a button for each catalogue entry, taking names from the catalogue's
 * data and icons from its sprites. LoadCrosspromos starts GetItems once those are ready; GetItems
 * empties the containers, shuffles, clones the button template and starts ScrollToLeft. If a
 * sprite is missing it also starts the catalogue's RetryLoadCrossPromo, which ends in another
 * GetItems, so the panel is refilled until the icons are there.
 */
#include "promo/CrossPromoPopulate.h"

#include <numeric>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/InstanceClaim.h"
#include "platform/core/Log.h"
#include "platform/services/Random.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiText.h"
#include "promo/Crosspromotion.h"

using platform::Log;
using platform::Ref;
using platform::Routine;
using platform::SceneObject;
using platform::WaitSeconds;

platform::Ref<CrossPromoPopulate> CrossPromoPopulate::instance;

namespace {

constexpr double kFillDelaySeconds = 0.1;
constexpr double kScrollDelaySeconds = 0.2;

// The clone's icon image sits on the first child of its first child.
platform::UiImage* IconImageOf(SceneObject& button) {
    // Returns null when the template is too shallow or has no image at that spot; the button is
    // then used without setting an icon.
    auto& root = button.GetTransform();
    if (root.ChildCount() == 0) return nullptr;
    auto& first = root.Child(0)->GetTransform();
    if (first.ChildCount() == 0) return nullptr;
    return first.Child(0)->GetComponent<platform::UiImage>();
}

}  // namespace

void CrossPromoPopulate::OnCreated() { platform::ClaimInstance(instance, *this); }

void CrossPromoPopulate::RemoveChildren(SceneObject* container) {
    if (!container) return;
    // A copy, because SetParent takes the child out of the list being walked.
    std::vector<SceneObject*> children = container->GetTransform().Children();
    for (auto* child : children) {
        // Out of the container at once, so this frame's layout and drawing see only the new buttons.
        child->GetTransform().SetParent(nullptr);
        GetEngine().Destroy(*child);
    }
}

Routine CrossPromoPopulate::GetItems() {
    // Runs as a routine of the catalogue, so it checks that the panel is still there after its wait.
    Ref<CrossPromoPopulate> self(this);
    co_await WaitSeconds(kFillDelaySeconds);
    if (!self) co_return;

    ++fillCount_;
    RemoveChildren(panelCrossPromo.Get());
    RemoveChildren(panelCrossButton.Get());
    // The tagged object is emptied but gets no buttons below, unless it is also one of the two
    // containers.
    RemoveChildren(GetEngine().FindWithTag("cp_panel"));

    Ref<Crosspromotion> catalogue = Crosspromotion::instance;
    // Only the first entry's icon is tested; later entries without one still get a button and
    // count as missing a sprite.
    if (!catalogue || catalogue->data.empty() || !catalogue->data.front().icon) {
        Log::Warning("DATA NULL");
    } else {
        int n = static_cast<int>(catalogue->data.size());
        std::vector<int> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        // A Fisher-Yates shuffle: place i swaps with a place from i up to n - 1. Without the
        // Random service the catalogue's order stays.
        if (auto* random = GetEngine().GetServices().Get<platform::Random>())
            for (int i = 0; i < n; ++i) std::swap(order[i], order[random->Range(i, n)]);

        bool missing = false;
        for (int p = 0; p < n; ++p) {
            int k = order[static_cast<std::size_t>(p)];
            auto slot = static_cast<std::size_t>(k);
            // The sprites may be fewer than the data, since a retry clears them at once; such a
            // slot reads as missing.
            const auto& sprite = slot < catalogue->sprites.size() ? catalogue->sprites[slot] : std::nullopt;
            if (!sprite) missing = true;
            for (SceneObject* container : {panelCrossPromo.Get(), panelCrossButton.Get()}) {
                if (!container) continue;
                SceneObject* clone = appbutton.Instantiate(GetEngine(), container);
                if (!clone) continue;
                if (auto* icon = IconImageOf(*clone); icon && sprite) icon->sprite = sprite->storeKey;
                if (auto* button = clone->GetComponent<platform::UiButton>())
                    button->AddClickHandler([catalogue, k] {
                        if (catalogue) catalogue->OpenURL(k);
                    });
                if (auto* text = clone->GetComponentInChildren<platform::UiText>())
                    text->text = catalogue->data[slot].name.value_or("");
            }
        }
        if (missing) {
            Log::Warning("RETRY CROSSPROMO");
            // Started once per fill, however many icons are missing.
            StartRoutine(catalogue->RetryLoadCrossPromo());
        } else {
            Log::Info("CrossPromo Complete");
        }
    }
    StartRoutine(ScrollToLeft());
}

Routine CrossPromoPopulate::ScrollToLeft() {
    co_await WaitSeconds(kScrollDelaySeconds);
    // The scroll view may have gone during the wait, or never have been set.
    if (!buttonScrollRect) co_return;
    if (auto* scroll = buttonScrollRect->GetComponent<platform::UiScrollView>())
        scroll->SetHorizontalPosition(1);
}
