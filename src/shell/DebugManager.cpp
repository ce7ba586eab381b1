/*
 * Decides once, on the first frame, whether the frame-rate display is visible, then polls F3 each
 * frame to flip the debug panel.
 */
#include "shell/DebugManager.h"

#include "platform/core/Engine.h"
#include "platform/input/KeyInput.h"
#include "platform/services/Preferences.h"
#include "shell/ZorvikManager.h"

using Zorvikon::Framework::ZorvikManager;

namespace {

constexpr const char* kSceneName = "zorvikon";

}  // namespace

void DebugManager::OnFirstFrame() {
    bool show = ZorvikManager::Instance && ZorvikManager::Instance->SHOWFPS;
    if (fpsQuality) fpsQuality->SetActive(show);
}

void DebugManager::OnFrame() {
    auto* keys = GetEngine().GetServices().Get<platform::KeyInput>();
    // The hierarchy test also blocks F3 while a parent of fpsQuality is inactive.
    if (keys && keys->WasPressed(platform::Key::F3) && fpsQuality && fpsQuality->IsActiveInHierarchy())
        ToggleDebugPanel();
}

void DebugManager::ToggleDebugPanel() {
    if (debugPanel) debugPanel->SetActive(!debugPanel->IsActiveSelf());
}

void DebugManager::Reset() {
    // Wiped before the load, so the new scene starts without stored values; with no preferences
    // service the scene still loads.
    if (auto* preferences = GetEngine().GetServices().Get<platform::Preferences>()) preferences->DeleteAll();
    GetEngine().LoadScene(kSceneName);
}
