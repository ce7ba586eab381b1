// The ads the test network hands out: a banner strip, and the two full-screen kinds, a break ad shown between
// moments of play and a prize ad that grants a reward once watched. Each is created by TestAdNetwork and
// raises its events through the network's delivery (worker thread, or main thread with the option set).
// Disposed ads raise nothing more.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/ads/AdTypes.h"
#include "platform/core/Ref.h"

namespace platform {

class SceneObject;
class TestAdNetwork;

class AdStrip : public std::enable_shared_from_this<AdStrip> {
  public:
    AdStrip(std::weak_ptr<TestAdNetwork> network, std::string unitId, StripSize size,
            StripPlacement placement);
    ~AdStrip();
    AdStrip(const AdStrip&) = delete;
    AdStrip& operator=(const AdStrip&) = delete;

    const std::string& UnitId() const { return unitId_; }
    StripSize Size() const { return size_; }
    StripPlacement Placement() const { return placement_; }

    // Loads an ad into the strip; a later fetch replaces an earlier one that has not arrived yet.
    void Fetch(AdQuery query);
    // A strip is visible from its creation; a filled, visible strip is on the screen.
    void Reveal();
    void Conceal();
    // Takes the strip off the screen for good.
    void Dispose();
    // A press on the strip: the tap, then the landing page opening and closing again (test ads go nowhere).
    void Tap();

    bool IsFilled() const { return filled_; }
    bool IsVisible() const { return visible_; }
    bool IsDisposed() const { return disposed_; }
    bool IsOnScreen() const;
    SceneObject* View() const { return view_.Get(); }

    AdSignal<> onFilled;
    AdSignal<AdFailure> onFetchFailed;
    AdSignal<AdRevenue> onRevenue;
    AdSignal<> onImpression;
    AdSignal<> onTapped;
    AdSignal<> onOverlayOpened;
    AdSignal<> onOverlayClosed;

  private:
    friend class TestAdNetwork;
    void UpdateView();
    void Emit(std::function<void(AdStrip&)> raise);

    std::weak_ptr<TestAdNetwork> network_;
    std::string unitId_;
    StripSize size_;
    StripPlacement placement_;
    std::atomic<bool> filled_ = false;
    std::atomic<bool> disposed_ = false;
    std::atomic<int> fetchGeneration_ = 0;
    bool visible_ = true;
    bool impressionSent_ = false;
    Ref<SceneObject> view_;
};

class CoverAd : public std::enable_shared_from_this<CoverAd> {
  public:
    CoverAd(std::weak_ptr<TestAdNetwork> network, AdFormat format, std::string unitId);
    virtual ~CoverAd();
    CoverAd(const CoverAd&) = delete;
    CoverAd& operator=(const CoverAd&) = delete;

    AdFormat Format() const { return format_; }
    const std::string& UnitId() const { return unitId_; }
    // Loaded, not shown yet and not disposed: a full-screen ad is shown once.
    bool IsShowable() const { return loaded_ && !used_ && !disposed_; }
    bool IsOnScreen() const { return onScreen_; }
    bool IsDisposed() const { return disposed_; }
    // Lets the ad go; one on the screen stays up until it closes and raises its last events first.
    void Dispose();

    // While it is up: whether the close control is offered yet, and the press on the ad itself.
    bool IsClosable() const { return closable_; }
    void Tap();

    AdSignal<AdRevenue> onRevenue;
    AdSignal<> onImpression;
    AdSignal<> onTapped;
    AdSignal<> onOpened;
    AdSignal<> onClosed;
    AdSignal<AdFailure> onPresentFailed;

  protected:
    void PresentCover(std::function<void(const RewardGrant&)> onEarned);

  private:
    friend class TestAdNetwork;
    friend class CoverScreen;
    void MarkLoaded() { loaded_ = true; }
    void Close();
    void CountdownFinished();
    void Emit(std::function<void(CoverAd&)> raise);
    void FailPresent(AdFailureCode code, std::string message);

    std::weak_ptr<TestAdNetwork> network_;
    AdFormat format_;
    std::string unitId_;
    std::atomic<bool> loaded_ = false;
    std::atomic<bool> used_ = false;
    std::atomic<bool> disposed_ = false;
    std::atomic<bool> disposeAfterClose_ = false;
    bool onScreen_ = false;
    bool closable_ = false;
    bool rewardGranted_ = false;
    std::function<void(const RewardGrant&)> onEarned_;
    Ref<SceneObject> view_;
};

// A full-screen ad shown between moments of play; closable at once.
class BreakAd : public CoverAd {
  public:
    using CoverAd::CoverAd;
    void Present() { PresentCover(nullptr); }
};

// A full-screen ad the user chooses to watch: after its countdown it grants the reward and offers its close
// control. Closed earlier, it grants nothing.
class PrizeAd : public CoverAd {
  public:
    using CoverAd::CoverAd;
    void Present(std::function<void(const RewardGrant&)> onEarned) { PresentCover(std::move(onEarned)); }
};

}  // namespace platform
