/*
 * Spends a press of Escape on at most one layer, asked from the top down, and returns as soon as
 * one layer has taken it.
 */
#include "app/scene/EscapeCloser.h"

#include "app/scene/Privacy.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/input/KeyInput.h"
#include "shell/ZorvikManager.h"

using Zorvikon::Framework::ZorvikManager;

void EscapeCloser::OnFrame() {
    auto* keys = GetEngine().GetServices().Get<platform::KeyInput>();
    if (!keys || !keys->WasPressed(platform::Key::Escape)) return;
    // An ad closed by this very press no longer covers the screen, so the second test stops the
    // same press from also closing a panel.
    if (auto* network = GetEngine().GetServices().Get<platform::TestAdNetwork>())
        if (network->CoverShowing() || network->EscapeTakenThisFrame()) return;
    if (PrivacyPolicyShowing(GetEngine())) {
        HidePrivacyPolicy(GetEngine());
        return;
    }
    // Asked after the policy, which can lie over the consent form. The form swallows the press and
    // stays open.
    if (auto* consent = GetEngine().GetServices().Get<platform::ConsentKeeper>();
        consent && consent->SheetShowing())
        return;
    if (settingsPanel && settingsPanel->IsActiveSelf()) {
        settingsPanel->SetActive(false);
        return;
    }
    if (auto* manager = ZorvikManager::Instance.Get(); manager && manager->open)
        manager->MoreGamesButtonSwitch();
}
