/*
 * Runs two independent clocks: the slider follows accumulated frame time, while a routine waits,
 * requests ads and later hides the loading canvas.
 */
#include "shell/Loading.h"

#include <cmath>

#include "ads/AdmobManager.h"
#include "platform/core/Engine.h"
#include "shell/ZorvikManager.h"

using Zorvikon::Framework::ZorvikManager;

void Loading::OnFirstFrame() { StartRoutine(Timer()); }

void Loading::OnFrame() {
    // A frame longer than a minute adds only what is left over a whole minute.
    currentTime += static_cast<float>(std::fmod(GetEngine().Time().deltaTime, 60.0));
    if (slide) slide->SetValue(currentTime);
}

platform::Routine Loading::Timer() {
    // If timer starts at 0, it passes 0 to 4, giving five one-second waits.
    while (timer <= 4) {
        co_await platform::WaitSeconds(1);
        ++timer;
    }
    if (auto* manager = ZorvikManager::Instance.Get(); manager && !manager->DISABLEADS) {
        if (AdmobManager::Instance) AdmobManager::Instance->ShowConsentForm();
        manager->CallInterstitial();
        manager->ShowBanner();
    }
    co_await platform::WaitSeconds(5);
    // Looked up again because the manager may have gone during the wait; DISABLEADS does not
    // affect hiding the canvas.
    if (auto* manager = ZorvikManager::Instance.Get(); manager && manager->LoadingCanvas)
        manager->LoadingCanvas->SetActive(false);
}
