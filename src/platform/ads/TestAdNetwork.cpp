/*
 * Plays an ad network: it decides from its settings how each load ends, runs timed jobs on its own
 * worker thread and hands the results to the app. Post queues a job, WorkerLoop runs the earliest
 * one due, and Deliver calls the handler there or queues it for the main thread. PumpMainThread,
 * at the start of each frame, publishes the engine clock, waits for the jobs due by it and then
 * runs the queued handlers. The mutex guards the queues and the published clock, and is released
 * while jobs and handlers run. The ad on the screen is held in cover_, with sound and time scale
 * changed for as long as it is up.
 */
#include "platform/ads/TestAdNetwork.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ads/AdUnits.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/Random.h"
#include "platform/ui/Canvas.h"

namespace platform {
namespace {

constexpr int kAdLayerSortOrder = 1000;

double WallSeconds() {
    using namespace std::chrono;
    // The steady clock never runs backwards, so setting the system clock does not disturb due
    // times.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string_view AdFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
    }
    return "unknown";
}

std::string AdFailure::Text() const {
    return "code " + std::to_string(static_cast<int>(code)) + ", domain " + domain + ": " + message;
}

StripSize StripSize::AnchoredPortrait(float screenWidthUnits) {
    // A portrait phone is 360 points wide; the layout's units follow its width.
    float unitsPerPoint = screenWidthUnits / 360.0f;
    // 360 * 50 / 320 is 56.25, which rounds to 56 points and lies within 50 to 90. On a screen
    // 1080 units wide a point is 3 units, so the strip is 168 units high.
    float heightPoints = std::clamp(std::round(360.0f * 50.0f / 320.0f), 50.0f, 90.0f);
    return {screenWidthUnits, heightPoints * unitsPerPoint};
}

TestAdNetwork& TestAdNetwork::Install(Engine& engine, TestAdSettings settings) {
    // Owned by a shared_ptr from the start, because the ads it creates are given weak_from_this.
    auto network = std::make_shared<TestAdNetwork>(engine, settings);
    TestAdNetwork& installed = engine.GetServices().Set(network);
    installed.hookId_ =
        engine.AddFrameHook(FramePhase::BeginFrame, [&installed](Engine&) { installed.PumpMainThread(); });
    return installed;
}

TestAdNetwork::TestAdNetwork(Engine& engine, TestAdSettings settings) : engine_(engine), settings_(settings) {
    // Set before the thread starts, so the worker finds a valid clock without waiting for the
    // first frame.
    engineClock_ = engine.Time().unscaledTime;
    worker_ = std::thread([this] { WorkerLoop(); });
}

TestAdNetwork::~TestAdNetwork() {
    {
        // Changed under the lock so that the worker cannot miss the wake between testing the flag
        // and going to sleep. A job already running is finished before the join returns; jobs
        // still queued are dropped.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (hookId_) engine_.RemoveFrameHook(hookId_);
}

double TestAdNetwork::Now() const {
    if (settings_.clock == AdClock::Wall) return WallSeconds();
    return engine_.Time().unscaledTime;
}

void TestAdNetwork::SetSettings(const TestAdSettings& settings) {
    // The worker reads the clock setting under the lock; everything else is read on the main thread.
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }
    // The worker may be sleeping by the old clock's rule, so it is woken to choose its wait again.
    wake_.notify_all();
}

void TestAdNetwork::SetMainThreadHandlers(bool on) {
    std::lock_guard lock(mutex_);
    // The option goes one way: it can be turned on at any time, but turning it off again is
    // refused with a warning.
    if (mainThreadHandlers_ && !on) {
        Log::Warning("Test ad network: ad events stay on the main thread once they are delivered there");
        return;
    }
    mainThreadHandlers_ = on;
}

bool TestAdNetwork::MainThreadHandlers() const {
    std::lock_guard lock(mutex_);
    return mainThreadHandlers_;
}

void TestAdNetwork::Post(double delaySeconds, Job work) {
    {
        std::lock_guard lock(mutex_);
        // The engine clock is read as the frame published it, so the worker may post too.
        double now = settings_.clock == AdClock::Wall ? WallSeconds() : engineClock_;
        // A delay of 0 is due at once, even in the middle of a frame. The sequence number settles
        // ties between equal due times.
        jobs_.push_back({now + std::max(0.0, delaySeconds), nextSequence_++, std::move(work)});
    }
    // The new job may be due before the one the worker is waiting for.
    wake_.notify_all();
}

void TestAdNetwork::Deliver(std::function<void()> handler) {
    std::unique_lock lock(mutex_);
    if (mainThreadHandlers_) {
        mainQueue_.push_back(std::move(handler));
        return;
    }
    // The handler may post jobs or raise further events, which take this same mutex, so it must be
    // released first.
    lock.unlock();
    ++workerDeliveries_;
    handler();
}

void TestAdNetwork::RunOnMain(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    mainQueue_.push_back(std::move(work));
}

// The caller must hold mutex_.
bool TestAdNetwork::DueJobLocked(double now) const {
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [now](const PendingJob& job) { return job.dueSeconds <= now; });
}

void TestAdNetwork::WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        double now = settings_.clock == AdClock::Wall ? WallSeconds() : engineClock_;
        // Earliest due time first, then the lowest sequence: a job due at 1.5 with number 9 goes
        // before one due at 2.0 with number 7.
        auto next =
            std::min_element(jobs_.begin(), jobs_.end(), [](const PendingJob& a, const PendingJob& b) {
                return a.dueSeconds < b.dueSeconds ||
                       (a.dueSeconds == b.dueSeconds && a.sequence < b.sequence);
            });
        if (next != jobs_.end() && next->dueSeconds <= now) {
            Job work = std::move(next->work);
            jobs_.erase(next);
            // Set before the lock is released: the job has already left jobs_, so without the flag
            // the main thread would see nothing due and go on with the frame too early.
            workerBusy_ = true;
            lock.unlock();
            work(*this);
            lock.lock();
            // Finished jobs are kept for the main thread to destroy. One may hold the last
            // reference to an ad, whose destructor destroys a scene object.
            spent_.push_back(std::move(work));
            workerBusy_ = false;
            finished_.notify_all();
            continue;
        }
        // Only wall time passes while the worker sleeps, so only then can it wait for a set time.
        // The engine clock moves when PumpMainThread publishes it, which wakes the worker if a job
        // has come due.
        if (settings_.clock == AdClock::Wall && next != jobs_.end()) {
            auto wait = std::chrono::duration<double>(next->dueSeconds - now);
            wake_.wait_for(lock, wait);
        } else {
            wake_.wait(lock);
        }
    }
}

void TestAdNetwork::PumpMainThread() {
    std::vector<std::function<void()>> handlers;
    std::vector<Job> spent;
    {
        std::unique_lock lock(mutex_);
        if (settings_.clock == AdClock::Engine) {
            engineClock_ = engine_.Time().unscaledTime;
            // Everything due by this frame's time is finished before the frame goes on, so fixed steps
            // repeat. A frame with nothing due and the worker idle neither wakes nor waits for it.
            if (workerBusy_ || DueJobLocked(engineClock_)) {
                wake_.notify_all();
                // Due jobs are looked for again after each one finishes, so a job posted with no
                // delay by another job is also done within this frame.
                finished_.wait(lock,
                               [this] { return stopping_ || (!workerBusy_ && !DueJobLocked(engineClock_)); });
            }
        }
        // Taken out under the lock and run without it, so handlers may queue more work; that work
        // waits for the next frame.
        handlers.swap(mainQueue_);
        spent.swap(spent_);
    }
    spent.clear();
    for (auto& handler : handlers) handler();
}

size_t TestAdNetwork::QueuedHandlers() const {
    std::lock_guard lock(mutex_);
    return mainQueue_.size();
}

void TestAdNetwork::Start(std::function<void(const NetworkStartReport&)> done) {
    // The report is delivered as the option says when it arrives; with the option still off it would reach
    // the app on the worker, which the app must never allow.
    if (!MainThreadHandlers())
        Log::Warning("Test ad network: started with its events delivered on its worker thread");
    // Set before the report arrives, so loads requested during the start delay are already
    // accepted.
    started_ = true;
    Post(settings_.startDelaySeconds, [done = std::move(done)](TestAdNetwork& self) {
        if (!done) return;
        self.Deliver([done] { done({true, "Test ad network ready: every ad is a test ad."}); });
    });
}

double TestAdNetwork::DrawLoadDelay() {
    // The two limits may be given in either order.
    double low = std::min(settings_.loadDelayMinSeconds, settings_.loadDelayMaxSeconds);
    double high = std::max(settings_.loadDelayMinSeconds, settings_.loadDelayMaxSeconds);
    if (high <= low) return std::max(0.0, low);
    auto* random = engine_.GetServices().Get<Random>();
    // Without a random service the middle is used: limits of 0.5 and 1.5 give a delay of 1.0.
    double unit = random ? random->Value01() : 0.5;
    return low + (high - low) * unit;
}

AdFailure TestAdNetwork::NotStartedFailure() {
    return {AdFailureCode::NotStarted, kTestAdsDomain, "The ad network has not been started."};
}

std::optional<AdFailure> TestAdNetwork::LoadOutcome(AdFormat format, const std::string& unitId,
                                                    const AdQuery& query) {
    auto index = static_cast<size_t>(format);
    // Requests are counted and recorded before any check, so failed ones are included.
    ++loadsRequested_[index];
    queries_.push_back(query);
    // The first check that applies names the failure: an empty unit on an offline device is
    // reported as Network. An unset deviceOnline counts as online.
    if (!started_) return NotStartedFailure();
    if (settings_.offline || (deviceOnline && !deviceOnline()))
        return AdFailure{AdFailureCode::Network, kTestAdsDomain, "The device is offline."};
    if (unitId.empty())
        return AdFailure{AdFailureCode::InvalidRequest, kTestAdsDomain, "The ad unit identifier is empty."};
    if (settings_.loadError[index])
        return AdFailure{AdFailureCode::Internal, kTestAdsDomain, "Injected load failure."};
    if (!settings_.fill[index])
        return AdFailure{AdFailureCode::NoFill, kTestAdsDomain, "No ad to show for this unit."};
    return std::nullopt;
}

std::shared_ptr<AdStrip> TestAdNetwork::CreateStrip(std::string unitId, StripSize size,
                                                    StripPlacement placement) {
    return std::make_shared<AdStrip>(weak_from_this(), std::move(unitId), size, placement);
}

template <class Ad, class Loaded>
void TestAdNetwork::FetchCover(AdFormat format, std::string unitId, const AdQuery& query, Loaded done) {
    // Settled at the time of the request; the delay below only holds back the answer.
    auto failure = LoadOutcome(format, unitId, query);
    if (!started_) {
        // Before the start nothing may go through the worker, whose delivery is not settled yet.
        RunOnMain([done = std::move(done), failure] {
            if (done) done(nullptr, failure);
        });
        return;
    }
    auto ad = std::make_shared<Ad>(weak_from_this(), format, std::move(unitId));
    Post(DrawLoadDelay(), [ad, failure, done = std::move(done)](TestAdNetwork& self) {
        if (!done) return;
        // Marked before the ad is handed over, so it can be shown from inside the completion.
        // After a failure the ad is dropped and the completion gets null.
        if (!failure) ad->MarkLoaded();
        self.Deliver([ad, failure, done] { failure ? done(nullptr, failure) : done(ad, std::nullopt); });
    });
}

void TestAdNetwork::FetchBreak(std::string unitId, AdQuery query, BreakLoaded done) {
    FetchCover<BreakAd>(AdFormat::Interstitial, std::move(unitId), query, std::move(done));
}

void TestAdNetwork::FetchPrize(std::string unitId, AdQuery query, PrizeLoaded done) {
    FetchCover<PrizeAd>(AdFormat::Rewarded, std::move(unitId), query, std::move(done));
}

bool TestAdNetwork::CloseCover() {
    // Closing clears cover_, which may hold the last reference to the ad being closed.
    auto cover = cover_;
    // False with nothing on the screen, and also for a rewarded ad whose countdown is still
    // running.
    if (!cover || !cover->IsClosable()) return false;
    cover->Close();
    return true;
}

bool TestAdNetwork::EscapeTakenThisFrame() const {
    // Zero means no press was noted. A press noted in frame 120 answers true for the rest of that
    // frame and false from 121 on, so nothing has to clear it.
    return escapeFrame_ != 0 && escapeFrame_ == engine_.Time().frameCount;
}

void TestAdNetwork::NoteEscapeTaken() { escapeFrame_ = engine_.Time().frameCount; }

SceneObject& TestAdNetwork::Layer() {
    // Made on first use, and again if the earlier layer was destroyed.
    if (auto* layer = layer_.Get(); layer && !layer->IsMarkedForDestroy()) return *layer;
    Engine::BuildScope scope(engine_);
    auto& layer = engine_.CreateObject("Test Ad Layer");
    layer.KeepAcrossSceneLoads();
    // Laid out like the app's phone-shaped column, so a full-screen ad's card fits a landscape screen too;
    // a strip places itself under that column (AdScreens).
    layer.AddComponent<Canvas>([](Canvas& canvas) {
        canvas.fitInside = true;
        canvas.sortOrder = kAdLayerSortOrder;
    });
    layer_ = Ref<SceneObject>(layer);
    return layer;
}

void TestAdNetwork::CoverOpened(std::shared_ptr<CoverAd> cover) {
    shows_.push_back({cover->Format(), cover->UnitId(), engine_.Time().time});
    Log::Info("Test ad network: " + std::string(AdFormatName(cover->Format())) + " on screen at " +
              std::to_string(engine_.Time().time) + " s");
    // Moved only after its format and unit have been recorded and logged above.
    cover_ = std::move(cover);
    if (auto* audio = engine_.GetServices().Get<AudioSystem>()) audio->SetDuckGain(0);
    // Remembers whether this ad paused the game, so changing the option while it is up cannot
    // leave time stopped after it closes.
    pausedByCover_ = pauseWhileCovered_;
    if (pausedByCover_) {
        // The scale in force is kept rather than assumed to be 1: a game running at 0.5 goes to 0
        // and returns to 0.5.
        savedTimeScale_ = engine_.Time().timeScale;
        engine_.SetTimeScale(0);
    }
}

void TestAdNetwork::CoverClosed(const CoverAd& cover) {
    // An ad other than the one on the screen must not bring back sound and time while that one is
    // still up.
    if (cover_.get() != &cover) return;
    cover_.reset();
    if (auto* audio = engine_.GetServices().Get<AudioSystem>()) audio->SetDuckGain(1);
    if (pausedByCover_) engine_.SetTimeScale(savedTimeScale_);
    pausedByCover_ = false;
}

}  // namespace platform
