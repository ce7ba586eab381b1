#include "ping/Track.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/services/AppServices.h"
#include "shell/ZorvikManager.h"

using platform::Log;
using platform::Routine;
using Zorvikon::Framework::ZorvikManager;

void Track::OnFirstFrame() {
    if (!ZorvikManager::Instance || !ZorvikManager::Instance->zorvikConfig) return;
    const ZorvikConfig& config = *ZorvikManager::Instance->zorvikConfig;
    URL_ANDROID = config.android_stat;
    URL_IOS = config.ios_stat;
    StartRoutine(SendGetEveryMinute(URL_ANDROID));
    StartRoutine(SendGetEveryMinute(URL_AMUNG_US));
    if (URL_ANDROID.empty() || URL_IOS.empty()) Log::Warning("DON'T FORGET TO ADD STATCOUNTER!");
}

Routine Track::SendGetEveryMinute(std::string url) {
    while (true) {
        // One request of this loop at a time: the next waits until this one has ended.
        auto ping = StartRoutine(SendGet(url));
        co_await ping;
        co_await platform::WaitSeconds(kPauseSeconds);
    }
}

Routine Track::SendGet(std::string url) {
    platform::HttpRequest request(GetEngine(), url);
    auto* app = GetEngine().GetServices().Get<platform::AppServices>();
    request.AddHeader("referer", (app ? app->ProductName() : std::string()) + " Android");
    request.AddHeader("User-Agent", kUserAgent);
    // The answer is dropped, so a long one is cut at the cap and still counts as a visit.
    request.SetMaxBodyBytes(kMaxResponseBytes);
    request.CutBodyAtCap();
    co_await request.Send();
    if (request.Outcome() != platform::HttpOutcome::Success) {
        Log::Info(request.ErrorText());
        co_await platform::NextFrame();
    }
}
