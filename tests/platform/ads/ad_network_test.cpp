// The test ad network: threads and delivery, load outcomes, the three formats on our own screen, and what a
// full-screen ad does to the game clock, the sound and the stage's input.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/ads/AdUnits.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/KeyInput.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerDispatch.h"
#include "platform/ui/ScreenSize.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "support/EngineFixture.h"

using namespace platform;

namespace {

// Exercises the test ad network on a headless engine, from load request to closed ad. Install
// provides a screen size, installs the network with the given settings and starts it; a test then
// asks for an ad, steps the clock past the load delay and checks the callback, the events and the
// objects on screen. Handlers run on a worker thread until SetMainThreadHandlers(true), so tests
// that collect results in plain variables switch it on before they load. Full-screen ads are also
// checked for their effect on time, sound and input, which must return to normal after closing.
class AdNetworkTest : public testing_support::EngineFixture {
  protected:
    // A started network: loads before the start are refused.
    TestAdNetwork& Install(TestAdSettings settings = Fixed(0.5)) {
        // The size matches the 1080 x 1920 phone column that the banner test reckons with.
        engine->GetServices().Set(std::make_shared<ScreenSize>(ScreenSize{1080, 1920}));
        auto& network = TestAdNetwork::Install(*engine, settings);
        network.Start(nullptr);
        return network;
    }
    // Equal bounds leave nothing to chance, so a test can name the frame in which a load
    // completes.
    static TestAdSettings Fixed(double delaySeconds) {
        TestAdSettings settings;
        settings.loadDelayMinSeconds = settings.loadDelayMaxSeconds = delaySeconds;
        return settings;
    }
    // Needs main-thread delivery, because `loaded` is an unguarded local that the loop below
    // polls. Returns null when the load fails or does not finish within the limit, so callers
    // assert the result first.
    std::shared_ptr<BreakAd> LoadBreak(TestAdNetwork& network) {
        std::shared_ptr<BreakAd> loaded;
        network.FetchBreak("unit-inter", AdQuery{}.AddKeyword("cats"),
                           [&loaded](std::shared_ptr<BreakAd> ad, std::optional<AdFailure>) { loaded = ad; });
        StepUntil([&] { return loaded != nullptr; }, 200);
        return loaded;
    }
};

TEST_F(AdNetworkTest, CompletionsRunOnTheMainThreadAtTheStartOfTheFrameAfterTheDelayOnlyWithTheOption) {
    struct Row {
        const char* name;
        bool mainThread;
    };
    for (Row row : {Row{"with the option", true}, Row{"without the option", false}}) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        auto& network = Install(Fixed(0.5));
        network.SetMainThreadHandlers(row.mainThread);
        StepFrames(1);  // time 0
        // Atomic because the worker may set it while this thread polls. It is set last in the
        // handler, so once it reads true the plain handlerThread written before it can be read
        // too.
        std::atomic<bool> heard = false;
        std::thread::id handlerThread;
        double heardAt = -1;
        network.FetchBreak("unit", AdQuery{},
                           [&](std::shared_ptr<BreakAd> ad, std::optional<AdFailure> failure) {
                               EXPECT_TRUE(ad);
                               EXPECT_FALSE(failure);
                               handlerThread = std::this_thread::get_id();
                               if (row.mainThread)
                                   heardAt = engine->Time().time;  // only the main thread may read the engine
                               heard = true;
                           });
        // Stops one step short of the 0.5 s delay, so the single frame that follows is the one
        // that must deliver.
        StepSeconds(0.5 - kStepSeconds);
        EXPECT_FALSE(heard) << "answered before its delay, at " << Now();
        StepFrames(1);  // 0.5 s: the worker finishes before this frame goes on
        if (row.mainThread) {
            ASSERT_TRUE(heard);
            EXPECT_EQ(handlerThread, std::this_thread::get_id());
            EXPECT_EQ(heardAt, 0.5);
        } else {
            // Like a real network's: the handler ran on the worker, while the frame went on.
            for (int i = 0; i < 1000 && !heard; ++i) std::this_thread::yield();
            ASSERT_TRUE(heard);
            EXPECT_NE(handlerThread, std::this_thread::get_id());
        }
    }
}

TEST_F(AdNetworkTest, LoadsBeforeTheStartAreRefusedOnTheMainThreadAndMainThreadDeliveryIsForGood) {
    engine->GetServices().Set(std::make_shared<ScreenSize>(ScreenSize{1080, 1920}));
    auto& network = TestAdNetwork::Install(*engine, Fixed(0.25));  // not started, events on the worker
    StepFrames(1);
    struct Heard {
        std::string what;
        std::optional<AdFailureCode> code;
        std::thread::id thread;
    };
    std::mutex mutex;  // a fault would call these on the worker
    std::vector<Heard> heard;
    // Stores an empty code for a success, so a fill would show up as an entry that fails the
    // NotStarted check.
    auto note = [&](std::string what, std::optional<AdFailure> failure) {
        std::lock_guard lock(mutex);
        heard.push_back({std::move(what), failure ? std::optional(failure->code) : std::nullopt,
                         std::this_thread::get_id()});
    };
    network.FetchBreak("u", {}, [&](auto, std::optional<AdFailure> f) { note("interstitial", f); });
    network.FetchPrize("u", {}, [&](auto, std::optional<AdFailure> f) { note("rewarded", f); });
    auto strip = network.CreateStrip("u", StripSize::AnchoredPortrait(1080), StripPlacement::Bottom);
    // A strip reports through events instead of a callback, so the handlers are attached before
    // Fetch.
    strip->onFetchFailed.Add([&](const AdFailure& f) { note("banner", f); });
    strip->onFilled.Add([&] { note("banner filled", std::nullopt); });
    strip->Fetch({});
    StepSeconds(1);
    std::lock_guard lock(mutex);
    // One refusal for each of the three formats; a "banner filled" entry would make it four.
    ASSERT_EQ(heard.size(), 3u);
    for (const Heard& h : heard) {
        SCOPED_TRACE(h.what);
        EXPECT_EQ(h.code, AdFailureCode::NotStarted);
        // The option is still off here, yet refusals come on the main thread; the worker count
        // below stays at 0 for the same reason.
        EXPECT_EQ(h.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(network.WorkerDeliveries(), 0);
    EXPECT_FALSE(strip->IsOnScreen());
    EXPECT_EQ(network.LoadsRequested(AdFormat::Interstitial), 1) << "asked for, and refused";

    network.SetMainThreadHandlers(true);
    // Switching off is ignored with a warning, so the check that follows still finds the option
    // on.
    network.SetMainThreadHandlers(false);
    EXPECT_TRUE(network.MainThreadHandlers()) << "once on, for good";
    EXPECT_EQ(log.Count(LogLevel::Warning,
                        "Test ad network: ad events stay on the main thread once they are delivered there"),
              1);
}

TEST_F(AdNetworkTest, RandomDelaysRepeatWithTheSameSeed) {
    // Each run starts from a new engine and a new network with default settings, so the clock and
    // the random sequence both begin again and the two lists can be compared exactly.
    auto arrivals = [this] {
        ResetEngine();
        auto& network = Install(TestAdSettings{});
        network.SetMainThreadHandlers(true);
        std::vector<double> at;
        for (int i = 0; i < 4; ++i)
            network.FetchPrize(
                "unit", AdQuery{},
                [this, &at](std::shared_ptr<PrizeAd>, std::optional<AdFailure>) { at.push_back(Now()); });
        // Longer than the largest default delay of 1.5 s, so all four loads have answered.
        StepSeconds(2);
        return at;
    };
    auto first = arrivals();
    ASSERT_EQ(first.size(), 4u);
    for (double t : first) {
        EXPECT_GE(t, 0.3);
        // Delivery waits for the start of a frame, which can add up to one step to the drawn
        // delay.
        EXPECT_LE(t, 1.5 + kStepSeconds);
    }
    EXPECT_EQ(arrivals(), first);
}

TEST_F(AdNetworkTest, LoadOutcomesFollowTheTestSettings) {
    struct Row {
        const char* name;
        void (*configure)(TestAdSettings&);
        std::string unitId;
        std::optional<AdFailureCode> expected;
    };
    // Index 1 of the per-format arrays belongs to the interstitial loaded below: clearing fill[1]
    // fails the load, while clearing fill[0] in the last row does not. An empty `expected` means
    // the load must succeed.
    const Row rows[] = {
        {"fill", [](TestAdSettings&) {}, "unit", std::nullopt},
        {"no fill", [](TestAdSettings& s) { s.fill[1] = false; }, "unit", AdFailureCode::NoFill},
        {"injected load error", [](TestAdSettings& s) { s.loadError[1] = true; }, "unit",
         AdFailureCode::Internal},
        {"offline beats everything", [](TestAdSettings& s) { s.offline = true; }, "unit",
         AdFailureCode::Network},
        {"empty unit", [](TestAdSettings&) {}, "", AdFailureCode::InvalidRequest},
        {"no fill of another format", [](TestAdSettings& s) { s.fill[0] = false; }, "unit", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        TestAdSettings settings = Fixed(0.25);
        // Changes the settings before Install hands them to the network.
        row.configure(settings);
        auto& network = Install(settings);
        network.SetMainThreadHandlers(true);
        std::optional<AdFailure> failure;
        bool done = false;
        std::shared_ptr<BreakAd> ad;
        network.FetchBreak(row.unitId, AdQuery{}.AddKeyword("music"),
                           [&](std::shared_ptr<BreakAd> a, std::optional<AdFailure> f) {
                               ad = a;
                               failure = f;
                               done = true;
                           });
        StepSeconds(0.5);
        ASSERT_TRUE(done);
        // The query is recorded for failed loads too, so this holds for each row.
        ASSERT_EQ(network.Queries().size(), 1u);
        EXPECT_EQ(network.Queries()[0].keywords, std::vector<std::string>{"music"});
        if (!row.expected) {
            ASSERT_TRUE(ad);
            EXPECT_TRUE(ad->IsShowable());
            EXPECT_FALSE(failure);
            continue;
        }
        EXPECT_FALSE(ad);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, *row.expected);
        EXPECT_EQ(failure->Text(), "code " + std::to_string(static_cast<int>(*row.expected)) +
                                       ", domain com.zorvikon.testads: " + failure->message);
    }
}

TEST_F(AdNetworkTest, DeviceOfflineMakesEveryLoadFailWithANetworkError) {
    auto& network = Install();
    network.SetMainThreadHandlers(true);
    // The settings leave `offline` alone, so the failures come from this hook.
    network.deviceOnline = [] { return false; };
    std::vector<AdFailureCode> codes;
    network.FetchBreak("u", {}, [&](auto, std::optional<AdFailure> f) { codes.push_back(f->code); });
    network.FetchPrize("u", {}, [&](auto, std::optional<AdFailure> f) { codes.push_back(f->code); });
    auto strip = network.CreateStrip("u", StripSize::AnchoredPortrait(1080), StripPlacement::Bottom);
    strip->onFetchFailed.Add([&](const AdFailure& f) { codes.push_back(f.code); });
    strip->Fetch({});
    StepSeconds(1);
    // One network error from each of the two callbacks and one from the strip's event.
    EXPECT_EQ(codes, (std::vector<AdFailureCode>(3, AdFailureCode::Network)));
}

TEST_F(AdNetworkTest, InterstitialCycleBlocksInputDucksSoundPausesAndClosesByItself) {
    auto audio = AudioSystem::CreateOffline();
    AudioSystem::Install(*engine, audio);
    InstallPointerDispatch(*engine);
    TestAdSettings settings = Fixed(0.25);
    settings.autoCloseSeconds = 5;
    auto& network = Install(settings);
    network.SetMainThreadHandlers(true);
    // Stops game time while the ad is up, which is why the steps below are counted in frames and
    // not in seconds.
    network.SetPauseWhileCovered(true);
    audio->SetMasterVolume(1);

    // A stage button under the ad.
    auto& canvas = Make("Stage");
    canvas.AddComponent<Canvas>();
    auto& buttonObject = Make("Stage Button", &canvas);
    // Fills the whole stage, so the press at (20, 960) would hit the button if nothing lay over
    // it.
    buttonObject.AddComponent<UiRect>().Stretch();
    int stageClicks = 0;
    buttonObject.AddComponent<UiButton>().AddClickHandler([&] { ++stageClicks; });

    auto ad = LoadBreak(network);
    ASSERT_TRUE(ad);
    std::vector<std::string> events;
    ad->onOpened.Add([&] { events.push_back("opened"); });
    ad->onImpression.Add([&] { events.push_back("impression"); });
    ad->onRevenue.Add(
        [&](const AdRevenue& r) { events.push_back("revenue " + std::to_string(r.microUnits)); });
    ad->onClosed.Add([&] { events.push_back("closed"); });
    ad->onTapped.Add([&] { events.push_back("tapped"); });
    ad->onPresentFailed.Add([&](const AdFailure& f) { events.push_back("failed " + f.message); });

    double gameTimeAtShow = Now();
    ad->Present();
    // An ad is used up as soon as it is presented, not when it closes.
    EXPECT_FALSE(ad->IsShowable());
    EXPECT_TRUE(network.CoverShowing());
    // The ad silences the sound through a gain of its own. The master volume stays at 1, so
    // closing has no user setting to restore.
    EXPECT_EQ(audio->DuckGain(), 0.0f);
    EXPECT_EQ(audio->MasterVolume(), 1.0f);
    ASSERT_NE(engine->FindByName("Test Interstitial"), nullptr);
    EXPECT_NE(engine->FindByName("Test Ad Label"), nullptr);
    StepFrames(1);
    // The order is part of the check. The revenue is in micro-units, so 1000 is a thousandth of
    // one currency unit.
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "revenue 1000"}));

    // A press on the stage lands on the ad's backdrop, never on the stage.
    auto& pointer = *engine->GetServices().Get<PointerInput>();
    pointer.Down({20, 960});
    pointer.Up({20, 960});
    StepFrames(2);
    EXPECT_EQ(stageClicks, 0);

    // The second call must fail with an event of its own and leave the showing ad alone.
    ad->Present();       // a second show of the same ad
    // At 64 frames a second, the 1 + 2 frames before and these 256 make 259, about 4.05 s and
    // short of the 5 s limit. The 64 frames further down bring it to 323, just past the 320 that 5
    // s take.
    StepFrames(4 * 64);  // game time stands still, so count frames
    EXPECT_EQ(events.back(), "failed This ad has already been shown.");
    EXPECT_EQ(Now(), gameTimeAtShow) << "the game clock stands still while the ad is up";
    EXPECT_TRUE(network.CoverShowing());
    StepFrames(64);  // 5 s on the unscaled clock
    EXPECT_FALSE(network.CoverShowing());
    EXPECT_EQ(engine->FindByName("Test Interstitial"), nullptr);
    EXPECT_EQ(events.back(), "closed");
    EXPECT_EQ(audio->DuckGain(), 1.0f);
    EXPECT_EQ(engine->Time().timeScale, 1.0);
    // The refused second call is not recorded as a show.
    ASSERT_EQ(network.Shows().size(), 1u);
    EXPECT_EQ(network.Shows()[0].format, AdFormat::Interstitial);

    pointer.Down({20, 960});
    pointer.Up({20, 960});
    StepFrames(2);
    EXPECT_EQ(stageClicks, 1) << "the stage takes presses again once the ad is gone";
}

TEST_F(AdNetworkTest, ShowFailuresAreReportedAsEvents) {
    TestAdSettings settings = Fixed(0.25);
    // Index 1 is the interstitial again: the ad loads as usual and fails when it is presented.
    settings.showError[1] = true;
    auto& network = Install(settings);
    network.SetMainThreadHandlers(true);
    auto ad = LoadBreak(network);
    ASSERT_TRUE(ad);
    std::optional<AdFailure> failure;
    ad->onPresentFailed.Add([&](const AdFailure& f) { failure = f; });
    ad->Present();
    StepFrames(1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, AdFailureCode::Presentation);
    EXPECT_FALSE(network.CoverShowing());

    // A disposed ad raises nothing more.
    failure.reset();
    ad->Dispose();
    // The failure handler is still attached and showError still set, so the silence checked below
    // comes from Dispose.
    ad->Present();
    StepFrames(2);
    EXPECT_FALSE(failure);
}

TEST_F(AdNetworkTest, RewardedAdGrantsItsRewardAfterTheCountdownAndOnlyThenOffersClose) {
    InstallKeyInput(*engine);
    TestAdSettings settings = Fixed(0.25);
    // Longer than the 3.5 s step below and shorter than the two steps together, so the checks fall
    // on either side of the reward.
    settings.rewardCountdownSeconds = 4;
    auto& network = Install(settings);
    network.SetMainThreadHandlers(true);
    std::shared_ptr<PrizeAd> ad;
    network.FetchPrize("unit-rew", {}, [&](std::shared_ptr<PrizeAd> a, std::optional<AdFailure>) { ad = a; });
    StepSeconds(0.5);
    ASSERT_TRUE(ad);
    int rewards = 0;
    bool closed = false;
    ad->onClosed.Add([&] { closed = true; });
    ad->Present([&](const RewardGrant& grant) {
        EXPECT_EQ(grant.amount, 1);
        ++rewards;
    });
    StepFrames(1);
    // The button exists from the start but is inactive, so FindChild has to find it before the
    // countdown ends.
    auto* close = engine->FindByName("Test Rewarded")->FindChild("Close");
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->IsActiveSelf());
    EXPECT_FALSE(network.CloseCover()) << "no close before the countdown ends";
    // This early press must have no effect, neither now nor once the countdown is over.
    engine->GetServices().Get<KeyInput>()->Press(Key::Escape);
    // Pausing was not switched on in this test, so game time runs under the ad and can be stepped
    // in seconds. With the frame above, this reaches about 3.5 s of the 4 s countdown.
    StepSeconds(3.5);
    EXPECT_TRUE(network.CoverShowing()) << "Escape does not close it early either";
    EXPECT_EQ(rewards, 0);
    // Brings the total to about 4.1 s: the reward is granted and the close button appears while
    // the ad stays open.
    StepSeconds(0.6);
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(close->IsActiveSelf());
    engine->GetServices().Get<KeyInput>()->Press(Key::Escape);
    StepFrames(3);
    EXPECT_FALSE(network.CoverShowing());
    EXPECT_TRUE(closed);
    // Closing must not grant the reward a second time.
    EXPECT_EQ(rewards, 1);
}

TEST_F(AdNetworkTest, BannerStripSitsCentredUnderThePhoneColumnAndRaisesAllItsEvents) {
    InstallPointerDispatch(*engine);
    auto& network = Install(Fixed(0.25));
    network.SetMainThreadHandlers(true);
    // The height grows with the width: 1080 / 360 = 3, and 3 x 56 = 168.
    StripSize size = StripSize::AnchoredPortrait(1080);
    EXPECT_FLOAT_EQ(size.width, 1080);
    EXPECT_FLOAT_EQ(size.height, 168);  // 56 of 360 points
    EXPECT_FLOAT_EQ(StripSize::AnchoredPortrait(360).height, 56);

    auto strip = network.CreateStrip("unit-banner", size, StripPlacement::Bottom);
    std::vector<std::string> events;
    strip->onFilled.Add([&] { events.push_back("filled"); });
    strip->onImpression.Add([&] { events.push_back("impression"); });
    strip->onRevenue.Add([&](const AdRevenue&) { events.push_back("revenue"); });
    strip->onTapped.Add([&] { events.push_back("tapped"); });
    strip->onOverlayOpened.Add([&] { events.push_back("opened"); });
    strip->onOverlayClosed.Add([&] { events.push_back("closed"); });
    strip->Fetch(AdQuery{}.AddKeyword("cats"));
    // Fetch shows nothing by itself; the strip appears once the load has filled.
    EXPECT_FALSE(strip->IsOnScreen());
    StepSeconds(0.5);
    ASSERT_TRUE(strip->IsOnScreen());
    ScreenRect rect;
    ASSERT_TRUE(ScreenRectOf(*strip->View(), network.Layer().GetComponent<Canvas>()->Camera(), rect));
    // A 1080 x 1920 screen holds the 1080 x 1920 column and the strip under it: both shrink to fit.
    const float fit = 1920.0f / (1920 + 168);
    EXPECT_NEAR(rect.width, 1080 * fit, 0.01);
    EXPECT_NEAR(rect.height, 168 * fit, 0.01);
    EXPECT_NEAR(rect.x, (1080 - rect.width) / 2, 0.01);
    EXPECT_FLOAT_EQ(rect.Bottom(), 1920);

    // Hiding and showing again must not count as a new impression, which the event list below
    // confirms.
    strip->Conceal();
    EXPECT_FALSE(strip->IsOnScreen());
    strip->Reveal();
    auto& pointer = *engine->GetServices().Get<PointerInput>();
    // The strip covers roughly y 1766 to 1920, so this point lies inside it, on the centre line.
    pointer.Down({540, 1900});
    pointer.Up({540, 1900});
    StepFrames(3);
    EXPECT_EQ(events,
              (std::vector<std::string>{"filled", "impression", "revenue", "tapped", "opened", "closed"}))
        << "one impression however often it is shown";
    strip->Dispose();
    // The strip's object is looked up one frame after Dispose, when it must be gone.
    StepFrames(1);
    EXPECT_EQ(engine->FindByName("Test Banner"), nullptr);
}

}  // namespace
