#include "stage/GameManager.h"

#include "platform/core/Engine.h"
#include "shell/ZorvikManager.h"

using Zorvikon::Framework::ZorvikManager;

platform::Ref<GameManager> GameManager::Instance;

void GameManager::OnCreated() {
    if (!Instance) {
        Instance = this;
        Object().KeepAcrossSceneLoads();
    } else {
        GetEngine().Destroy(Object());
    }
    // A duplicate's routine ends with its object before its first wait is over.
    StartRoutine(CallInter());
}

platform::Routine GameManager::CallInter() {
    while (true) {
        // Read when the wait begins, so a change takes effect from the next wait.
        co_await platform::WaitSeconds(timer);
        if (auto* manager = ZorvikManager::Instance.Get()) manager->CallInterstitial();
    }
}
