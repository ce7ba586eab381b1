// The visit ping: two loops that each GET their address with the browser-like headers, then wait 60 seconds
// after the request has ended, for as long as the component lives. Responses are dropped; failures logged.
#pragma once

#include <string>

#include "platform/core/Component.h"

class Track : public platform::Component {
  public:
    // The visit-counter service's base address followed by kWidgetPath; copied into URL_AMUNG_US when made.
    std::string visitCounterWidgetAddress;

    static constexpr const char* kWidgetPath = "/widget/zorvikon";
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Linux; Android 7.0; SM-G892A Build/NRD90M; wv) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Version/4.0 Chrome/60.0.3112.107 Mobile Safari/537.36";
    static constexpr double kPauseSeconds = 60;
    static constexpr std::size_t kMaxResponseBytes = 1 << 20;

    platform::Routine SendGetEveryMinute(std::string url);
    platform::Routine SendGet(std::string url);

    const std::string& UrlAndroid() const { return URL_ANDROID; }
    const std::string& UrlIos() const { return URL_IOS; }
    const std::string& UrlAmungUs() const { return URL_AMUNG_US; }

  protected:
    void OnCreated() override { URL_AMUNG_US = visitCounterWidgetAddress; }
    void OnFirstFrame() override;

  private:
    std::string URL_ANDROID;
    std::string URL_IOS;
    std::string URL_AMUNG_US;
};
