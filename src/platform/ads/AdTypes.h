// Plain values shared by the test ad network and the consent keeper: ad formats, queries, failures, sizes and
// a small multi-handler signal for the ad events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class AdFormat : std::int32_t { Banner = 0, Interstitial = 1, Rewarded = 2 };
std::string_view AdFormatName(AdFormat format);  // "banner", "interstitial", "rewarded"

// What a load asks for. Every load takes a fresh query.
struct AdQuery {
    std::vector<std::string> keywords;
    AdQuery& AddKeyword(std::string keyword) {
        keywords.push_back(std::move(keyword));
        return *this;
    }
};

enum class AdFailureCode : std::int32_t {
    Internal = 0,
    InvalidRequest = 1,
    Network = 2,
    NoFill = 3,
    AlreadyUsed = 4,
    NotReady = 5,
    Presentation = 6,
    NotStarted = 7,
};

inline constexpr const char* kTestAdsDomain = "com.zorvikon.testads";

// A failed load or a failed show: a code, the domain that raised it and a message.
struct AdFailure {
    AdFailureCode code = AdFailureCode::Internal;
    std::string domain = kTestAdsDomain;
    std::string message;
    // "code 3, domain com.zorvikon.testads: ..." as the log lines append it.
    std::string Text() const;
};

// The network's answer to Start.
struct NetworkStartReport {
    bool ready = false;
    std::string description;
};

// Size of a banner strip in canvas units of a 1080-wide portrait layout.
struct StripSize {
    float width = 0;
    float height = 0;
    // The anchored adaptive strip for a portrait screen, as wide as `screenWidthUnits`: the height follows
    // the width (50 points per 320 of width on a 360-point wide screen), kept between 50 and 90 points.
    static StripSize AnchoredPortrait(float screenWidthUnits);
};

enum class StripPlacement : std::int32_t { Top = 0, Bottom = 1 };

// Money a shown ad is said to have earned (test ads earn nothing real).
struct AdRevenue {
    std::int64_t microUnits = 0;
    std::string currency = "USD";
};

// What a rewarded ad grants once watched to the end.
struct RewardGrant {
    std::string type = "coins";
    int amount = 1;
};

// A list of handlers raised together; handlers added while it is raised join the next raise.
template <class... Args>
class AdSignal {
  public:
    void Add(std::function<void(Args...)> handler) { handlers_.push_back(std::move(handler)); }
    void Clear() { handlers_.clear(); }
    size_t Count() const { return handlers_.size(); }
    void Raise(const Args&... args) const {
        auto handlers = handlers_;
        for (auto& handler : handlers)
            if (handler) handler(args...);
    }

  private:
    std::vector<std::function<void(Args...)>> handlers_;
};

}  // namespace platform
