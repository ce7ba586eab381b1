#include "shell/ZorvikManager.h"

#include "platform/core/Engine.h"
#include "platform/services/AppServices.h"
#include "shell/PopMessage.h"

namespace Zorvikon::Framework {

platform::Ref<ZorvikManager> ZorvikManager::Instance;

void ZorvikManager::OnCreated() {
    if (!Instance) {
        Instance = this;
    } else if (Instance.Get() != this) {
        GetEngine().Destroy(Object());
    }
}

void ZorvikManager::OnFirstFrame() { StartRoutine(InterstitialTimer()); }

// The cadence of the interstitial windows; until the ad calls arrive it only keeps time.
platform::Routine ZorvikManager::InterstitialTimer() {
    while (true) co_await platform::WaitSeconds(1);
}

bool ZorvikManager::CheckInternet(bool msg) {
    auto* app = GetEngine().GetServices().Get<platform::AppServices>();
    platform::Reachability reachability =
        app ? app->Reachability()
            : platform::AppServices::ReachabilityOf(platform::AppServices::ListInterfaces());
    switch (reachability) {
        case platform::Reachability::ViaLocalNetwork:
        case platform::Reachability::ViaCarrier:
            return true;
        case platform::Reachability::NotReachable:
            break;
    }
    if (msg && PopMessage::Instance) PopMessage::Instance->Show("NO INTERNET AVAILABLE");
    return false;
}

}  // namespace Zorvikon::Framework
