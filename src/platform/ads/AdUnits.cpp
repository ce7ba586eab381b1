/*
 * Runs a banner strip and a full-screen ad from load to disposal. Both change their state flags in
 * the call itself, while their events travel through Emit to the network's worker and back out
 * through its Deliver, so a handler hears of a change after it has been made. A strip's view
 * follows from its flags: UpdateView compares them and shows, hides, builds or destroys it. A
 * full-screen ad goes through PresentCover, CountdownFinished for a reward, then Close, and tells
 * the network when it opens and closes. Both hold the network weakly, so neither keeps it alive.
 */
#include "platform/ads/AdUnits.h"

#include "platform/ads/AdScreens.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/core/Engine.h"

namespace platform {

// An ad's event goes out as a real network's does: raised on the network's worker, then delivered as the
// network delivers (on the main thread with that option). An ad disposed meanwhile raises nothing.
template <class Ad>
void TestAdNetwork::RaiseFromWorker(const std::weak_ptr<TestAdNetwork>& network, std::shared_ptr<Ad> ad,
                                    std::function<void(Ad&)> raise) {
    auto shared = network.lock();
    if (!shared) return;
    // Jobs with the same due time run in the order they were posted, so several events raised in a
    // row arrive in that order.
    shared->Post(0, [ad = std::move(ad), raise = std::move(raise)](TestAdNetwork& net) {
        net.Deliver([ad, raise] {
            // Disposal is checked at delivery, so an ad disposed after the event was raised still
            // stays silent. The captured pointer keeps the ad alive until then.
            if (!ad->IsDisposed()) raise(*ad);
        });
    });
}

namespace {

// Test ads are said to earn a small fixed amount per impression.
constexpr std::int64_t kTestRevenueMicros = 1000;

}  // namespace

AdStrip::AdStrip(std::weak_ptr<TestAdNetwork> network, std::string unitId, StripSize size,
                 StripPlacement placement)
    : network_(std::move(network)), unitId_(std::move(unitId)), size_(size), placement_(placement) {}

AdStrip::~AdStrip() {
    // The layer is kept across scene loads, so a view left on it would outlast the strip.
    if (auto* view = view_.Get()) view->GetEngine().Destroy(*view);
}

void AdStrip::Emit(std::function<void(AdStrip&)> raise) {
    // shared_from_this needs a strip owned by a shared_ptr, so no event can be raised from the
    // constructor or the destructor.
    TestAdNetwork::RaiseFromWorker(network_, shared_from_this(), std::move(raise));
}

void AdStrip::Fetch(AdQuery query) {
    auto network = network_.lock();
    if (!network || disposed_) return;
    // Each fetch takes a new number and a result with an older one is dropped. Two fetches in a
    // row take 1 and 2: when the first job comes due, 2 differs from 1 and it returns, so only the
    // second can fill the strip.
    int generation = ++fetchGeneration_;
    // Clearing both flags takes the old ad off the screen until the new one arrives, and lets the
    // new one count its own impression.
    filled_ = false;
    impressionSent_ = false;
    UpdateView();
    // The outcome is settled now and the delay only holds back the news, so settings changed in
    // the meantime do not alter it.
    auto failure = network->LoadOutcome(AdFormat::Banner, unitId_, query);
    auto self = shared_from_this();
    if (!network->IsStarted()) {
        // Before the start LoadOutcome returns the not-started failure ahead of its other checks,
        // so failure holds a value here.
        network->RunOnMain([self, failure, generation] {
            if (!self->disposed_ && self->fetchGeneration_ == generation) self->onFetchFailed.Raise(*failure);
        });
        return;
    }
    network->Post(network->DrawLoadDelay(), [self, failure, generation](TestAdNetwork& network) {
        auto* net = &network;
        if (self->disposed_ || self->fetchGeneration_ != generation) return;
        if (failure) {
            net->Deliver([self, failure] {
                if (!self->disposed_) self->onFetchFailed.Raise(*failure);
            });
            return;
        }
        self->filled_ = true;
        // The view is the main thread's business whichever thread hears the fill.
        std::weak_ptr<AdStrip> weakSelf = self;
        // Queued ahead of the event, so with main-thread delivery the view is up to date before
        // the onFilled handlers run.
        net->RunOnMain([weakSelf] {
            if (auto strip = weakSelf.lock()) strip->UpdateView();
        });
        net->Deliver([self] {
            if (!self->disposed_) self->onFilled.Raise();
        });
    });
}

void AdStrip::Reveal() {
    visible_ = true;
    UpdateView();
}

void AdStrip::Conceal() {
    visible_ = false;
    UpdateView();
}

void AdStrip::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Needs disposed_ set first: that is what makes UpdateView destroy the view instead of only
    // hiding it.
    UpdateView();
}

bool AdStrip::IsOnScreen() const {
    auto* view = view_.Get();
    return view && !view->IsMarkedForDestroy() && view->IsActiveInHierarchy();
}

void AdStrip::UpdateView() {
    auto network = network_.lock();
    bool wanted = network && filled_ && visible_ && !disposed_;
    auto* view = view_.Get();
    if (!wanted) {
        // A concealed strip or one waiting for a new ad keeps its view inactive for reuse; only
        // disposal destroys it.
        if (view) view->SetActive(false);
        if (disposed_ && view) {
            view->GetEngine().Destroy(*view);
            view_.Reset();
        }
        return;
    }
    if (!view) {
        // A strong pointer in the view's press handler could keep the strip alive, and its
        // destructor would then never remove the view.
        std::weak_ptr<AdStrip> weakSelf = weak_from_this();
        view = &BuildStripView(network->Layer(), *this, [weakSelf] {
            if (auto self = weakSelf.lock()) self->Tap();
        });
        view_ = Ref<SceneObject>(view);
    }
    view->SetActive(true);
    // One impression and one revenue event per fill: concealing and revealing the same ad sends
    // neither again.
    if (!impressionSent_) {
        impressionSent_ = true;
        Emit([](AdStrip& strip) { strip.onImpression.Raise(); });
        Emit([](AdStrip& strip) { strip.onRevenue.Raise(AdRevenue{kTestRevenueMicros}); });
    }
}

void AdStrip::Tap() {
    if (!IsOnScreen()) return;
    if (auto network = network_.lock(); network && network->landingPage) network->landingPage();
    Emit([](AdStrip& strip) { strip.onTapped.Raise(); });
    Emit([](AdStrip& strip) { strip.onOverlayOpened.Raise(); });
    Emit([](AdStrip& strip) { strip.onOverlayClosed.Raise(); });
}

CoverAd::CoverAd(std::weak_ptr<TestAdNetwork> network, AdFormat format, std::string unitId)
    : network_(std::move(network)), format_(format), unitId_(std::move(unitId)) {}

CoverAd::~CoverAd() {
    if (auto* view = view_.Get()) view->GetEngine().Destroy(*view);
}

void CoverAd::Emit(std::function<void(CoverAd&)> raise) {
    TestAdNetwork::RaiseFromWorker(network_, shared_from_this(), std::move(raise));
}

void CoverAd::FailPresent(AdFailureCode code, std::string message) {
    AdFailure failure{code, kTestAdsDomain, std::move(message)};
    Emit([failure](CoverAd& ad) { ad.onPresentFailed.Raise(failure); });
}

void CoverAd::PresentCover(std::function<void(const RewardGrant&)> onEarned) {
    auto network = network_.lock();
    if (!network || disposed_) return;
    // The first check that fails names the reason. None of them changes the ad, so one refused
    // because another is on the screen can be presented later.
    if (!loaded_) return FailPresent(AdFailureCode::NotReady, "The ad has not loaded.");
    if (used_) return FailPresent(AdFailureCode::AlreadyUsed, "This ad has already been shown.");
    if (network->CoverShowing())
        return FailPresent(AdFailureCode::Presentation, "Another full-screen ad is on the screen.");
    if (network->Settings().showError[static_cast<size_t>(format_)])
        return FailPresent(AdFailureCode::Presentation, "Injected show failure.");

    used_ = true;
    onScreen_ = true;
    onEarned_ = std::move(onEarned);
    // A rewarded ad starts without its close control and gets it in CountdownFinished; the other
    // kind can be closed at once.
    closable_ = format_ != AdFormat::Rewarded;
    view_ = Ref<SceneObject>(BuildCoverView(network->Layer(), *this));
    // The network takes a shared pointer, so the ad stays alive on the screen even if the caller
    // drops its own.
    network->CoverOpened(shared_from_this());
    Emit([](CoverAd& ad) { ad.onOpened.Raise(); });
    Emit([](CoverAd& ad) { ad.onImpression.Raise(); });
    Emit([](CoverAd& ad) { ad.onRevenue.Raise(AdRevenue{kTestRevenueMicros}); });
}

void CoverAd::CountdownFinished() {
    // The reward is granted at most once, and not at all if the ad closed before its countdown
    // ended.
    if (!onScreen_ || rewardGranted_) return;
    rewardGranted_ = true;
    closable_ = true;
    if (!onEarned_) return;
    auto earned = onEarned_;
    Emit([earned](CoverAd&) { earned(RewardGrant{}); });
}

void CoverAd::Tap() {
    if (!onScreen_) return;
    if (auto network = network_.lock(); network && network->landingPage) network->landingPage();
    Emit([](CoverAd& ad) { ad.onTapped.Raise(); });
}

void CoverAd::Close() {
    if (!onScreen_) return;
    // The network lets go of the ad on the screen as it closes, and the advertiser's handle may be gone
    // already (replaced by a new load, or with its scene): the ad keeps itself until its last event is out.
    auto self = shared_from_this();
    // Cleared before anything else, so a second close, a late press or a late countdown finds the
    // ad off the screen and does nothing.
    onScreen_ = false;
    if (auto* view = view_.Get()) view->GetEngine().Destroy(*view);
    view_.Reset();
    auto network = network_.lock();
    if (!network) return;
    network->CoverClosed(*this);
    Emit([](CoverAd& ad) {
        ad.onClosed.Raise();
        // Marked only after onClosed is raised: setting it in Close would silence this event and a
        // reward still waiting for delivery.
        if (ad.disposeAfterClose_) ad.disposed_ = true;
    });
}

void CoverAd::Dispose() {
    if (disposed_) return;
    // An ad on the screen finishes its cycle (reward, close) and is let go after it closes.
    if (onScreen_) {
        disposeAfterClose_ = true;
        return;
    }
    disposed_ = true;
}

}  // namespace platform
