// The test ad network: our own stand-in for a mobile ad network, with the operations the advertising code
// needs and the behaviour of a real one in test mode. Loads run on a worker thread of their own and take a
// configurable delay; completions and events reach their handlers on that worker, or, once the main-thread
// option is set, through a queue the frame drains at its start. Ads are drawn on our own screen as UI
// widgets, clearly marked as test ads (platform/ads/AdScreens.h).
//
// Clock: with AdClock::Engine the delays are counted on the engine's unscaled clock and the frame waits at
// its start until the worker has finished everything due, so runs on fixed steps are repeatable. With
// AdClock::Wall the worker keeps real time and the frame takes whatever has arrived.
//
// Owns the worker, the delivery queue, the ad layer canvas and the sound duck while a full-screen ad is up.
// It does not decide when ads are requested or shown (src/ads/).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/AdTypes.h"
#include "platform/core/Ref.h"

namespace platform {

class Engine;
class SceneObject;
class AdStrip;
class CoverAd;
class BreakAd;
class PrizeAd;

enum class AdClock : std::int32_t { Engine = 0, Wall = 1 };

struct TestAdSettings {
    // Indexed by AdFormat.
    std::array<bool, 3> fill{true, true, true};
    std::array<bool, 3> loadError{false, false, false};
    std::array<bool, 3> showError{false, false, false};
    // Each load waits a delay drawn between these bounds (equal bounds: a fixed delay).
    double loadDelayMinSeconds = 0.3;
    double loadDelayMaxSeconds = 1.5;
    double startDelaySeconds = 0.1;
    // The device counts as offline: every load fails with a network error.
    bool offline = false;
    // Full-screen ads close by themselves after this long when there is nobody to close them (headless runs);
    // below 0 they wait for the close control.
    double autoCloseSeconds = -1;
    // A rewarded ad grants its reward and offers its close control after this countdown.
    double rewardCountdownSeconds = 4;
    AdClock clock = AdClock::Engine;
};

struct AdShowRecord {
    AdFormat format;
    std::string unitId;
    double gameSeconds = 0;  // scaled game time when it appeared
};

class TestAdNetwork : public std::enable_shared_from_this<TestAdNetwork> {
  public:
    // Registers the network as an engine service and hooks its delivery into the start of every frame.
    static TestAdNetwork& Install(Engine& engine, TestAdSettings settings = {});

    TestAdNetwork(Engine& engine, TestAdSettings settings);
    ~TestAdNetwork();
    TestAdNetwork(const TestAdNetwork&) = delete;
    TestAdNetwork& operator=(const TestAdNetwork&) = delete;

    const TestAdSettings& Settings() const { return settings_; }
    // Test-mode settings may change at any time; loads already running keep the outcome they were given.
    void SetSettings(const TestAdSettings& settings);
    // Asked at every load; false makes the load fail as offline. Unset: always online.
    std::function<bool()> deviceOnline;
    // What a tap on a test ad opens in place of the advertiser's page (test ads go nowhere); main thread.
    std::function<void()> landingPage;

    // Starts the network; `done` gets the start report after a short delay. Loads asked for before the start
    // are refused (NotStarted), and the refusal reaches its handler on the main thread.
    void Start(std::function<void(const NetworkStartReport&)> done);
    bool IsStarted() const { return started_; }

    // Completions and events go through the main-thread queue from now on, for good: once on, the option
    // cannot be switched off again.
    void SetMainThreadHandlers(bool on);
    bool MainThreadHandlers() const;
    // Handlers that ran on the worker because the option was off.
    int WorkerDeliveries() const { return workerDeliveries_; }
    // While a full-screen ad is up the game clock stands still (time scale 0), as a paused app's would.
    void SetPauseWhileCovered(bool on) { pauseWhileCovered_ = on; }
    bool PausesWhileCovered() const { return pauseWhileCovered_; }

    // Banner strips and full-screen ads. Loads of full-screen ads hand the completion either an ad or a
    // failure.
    std::shared_ptr<AdStrip> CreateStrip(std::string unitId, StripSize size, StripPlacement placement);
    using BreakLoaded = std::function<void(std::shared_ptr<BreakAd>, std::optional<AdFailure>)>;
    using PrizeLoaded = std::function<void(std::shared_ptr<PrizeAd>, std::optional<AdFailure>)>;
    void FetchBreak(std::string unitId, AdQuery query, BreakLoaded done);
    void FetchPrize(std::string unitId, AdQuery query, PrizeLoaded done);

    // The full-screen ad on the screen now, if any.
    std::shared_ptr<CoverAd> CurrentCover() const { return cover_; }
    bool CoverShowing() const { return cover_ != nullptr; }
    // The close control (and Escape): closes the ad on the screen when it may be closed now.
    bool CloseCover();
    // Escape closed a full-screen ad in this frame, so nothing else should act on that press.
    bool EscapeTakenThisFrame() const;
    void NoteEscapeTaken();

    // What the network did, for tests and for the log.
    int LoadsRequested(AdFormat format) const { return loadsRequested_[static_cast<size_t>(format)]; }
    const std::vector<AdShowRecord>& Shows() const { return shows_; }
    const std::vector<AdQuery>& Queries() const { return queries_; }

    // Runs `work` on the worker once `delaySeconds` have passed on the network's clock. The job is handed
    // the network instead of keeping a strong handle on it: the worker is joined before the network goes,
    // so the network outlives every job, and its last owner is never the worker (which cannot join itself).
    using Job = std::function<void(TestAdNetwork&)>;
    void Post(double delaySeconds, Job work);
    // From the worker: runs the handler at once there, or queues it for the main thread when the option is
    // set.
    void Deliver(std::function<void()> handler);
    // From any thread: queues work for the main thread's next frame, whatever the option says (the network's
    // own screen work, and the consent keeper's completions).
    void RunOnMain(std::function<void()> work);
    // Main thread, start of frame: waits for the worker to finish what is due, then runs the queued handlers.
    void PumpMainThread();
    // Main thread: handlers waiting in the queue.
    size_t QueuedHandlers() const;

    // The layer the ad views are built under: a canvas above everything, kept across scene loads.
    SceneObject& Layer();
    Engine& GetEngine() const { return engine_; }
    double Now() const;  // the network's clock, seconds

  private:
    friend class CoverAd;
    friend class AdStrip;
    struct PendingJob {
        double dueSeconds;
        std::uint64_t sequence;
        Job work;
    };
    double DrawLoadDelay();
    // Loads a full-screen ad of the format after the load delay and hands it (or the failure) to `done`.
    template <class Ad, class Loaded>
    void FetchCover(AdFormat format, std::string unitId, const AdQuery& query, Loaded done);
    // For the ads' own events (defined beside them).
    template <class Ad>
    static void RaiseFromWorker(const std::weak_ptr<TestAdNetwork>& network, std::shared_ptr<Ad> ad,
                                std::function<void(Ad&)> raise);
    std::optional<AdFailure> LoadOutcome(AdFormat format, const std::string& unitId, const AdQuery& query);
    static AdFailure NotStartedFailure();
    void CoverOpened(std::shared_ptr<CoverAd> cover);
    void CoverClosed(const CoverAd& cover);
    void WorkerLoop();
    bool DueJobLocked(double now) const;

    Engine& engine_;
    TestAdSettings settings_;
    bool started_ = false;
    bool pauseWhileCovered_ = false;
    double savedTimeScale_ = 1;
    bool pausedByCover_ = false;
    std::shared_ptr<CoverAd> cover_;
    Ref<SceneObject> layer_;
    std::array<int, 3> loadsRequested_{0, 0, 0};
    std::vector<AdShowRecord> shows_;
    std::vector<AdQuery> queries_;
    int hookId_ = 0;
    std::uint64_t escapeFrame_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the worker: a job or a clock change
    std::condition_variable finished_;  // the main thread: the worker finished a job
    std::vector<PendingJob> jobs_;
    // Jobs the worker has run, released on the main thread: what they hold (an ad, its screen) is the main
    // thread's to destroy.
    std::vector<Job> spent_;
    std::vector<std::function<void()>> mainQueue_;
    std::uint64_t nextSequence_ = 0;
    double engineClock_ = 0;
    bool workerBusy_ = false;
    bool stopping_ = false;
    bool mainThreadHandlers_ = false;
    std::atomic<int> workerDeliveries_ = 0;
    std::thread worker_;
};

}  // namespace platform
