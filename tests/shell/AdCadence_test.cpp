// The app manager's interstitial cadence and its ad calls, on fixed steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "audio/AudioManager.h"
#include "platform/anim/AnimationController.h"
#include "platform/tween/Tween.h"
#include "shell/Loading.h"
#include "support/AdsFixture.h"

using platform::AdFormat;

namespace {

// Drives the app manager frame by frame and reads its timer and interOK, the allowance for one
// interstitial, next to the requests and shows that the test ad network records. Tests that go
// through several rows reset the engine for each, so that no timer or loaded ad carries over.
class AdCadenceTest : public testing_support::AdsFixture {
  protected:
    // Interstitials never fill, so every pre-load the cadence makes shows in the load count.
    void StartWithoutInterstitials(int frequency, platform::ConsentSettings consent = NoConsentNeeded()) {
        platform::TestAdSettings settings = FixedDelay();
        // Entry 1 is the interstitial format. With no ad ever loaded, a pre-load always has a
        // reason to send a request.
        settings.fill[1] = false;
        InstallAds(settings, consent);
        manager = &MakeManager(frequency);
        ads = &MakeAdmob([](AdmobManager& a) {
            a.enableRewardedVideos = false;
            a.enableBanner = false;
        });
        StepFrames(1);
    }
    // Runs whole frames until the clock reaches the time, and does nothing if it is already there.
    // A time that is no multiple of the step is overshot by less than one frame.
    void StepTo(double seconds) {
        while (Now() < seconds) StepFrames(1);
    }
};

TEST_F(AdCadenceTest, FrequencyThreeTicksAtSixSevenEightPreloadsAtEightAndEndsTheWindowAtNine) {
    // The timer first ticks at 6 s and then once a second. It reaches the frequency, 3, at 8 s,
    // which sends the pre-load, and the next tick at 9 s sets it back to 0 and gives the allowance
    // back.
    StartWithoutInterstitials(3);
    StepTo(5.5);
    int loads = Loads(AdFormat::Interstitial);
    EXPECT_EQ(loads, 1);  // the start-up's own request
    // Cleared by hand, so that a later true can only come from the end of a window.
    manager->interOK = false;
    StepTo(6 - kStepSeconds);
    EXPECT_EQ(manager->timer, 0);
    const int expected[] = {1, 2, 3};
    for (int tick = 0; tick < 3; ++tick) {
        StepTo(6 + tick);
        EXPECT_EQ(manager->timer, expected[tick]) << "at " << Now();
        EXPECT_FALSE(manager->interOK);
    }
    EXPECT_EQ(Loads(AdFormat::Interstitial), loads + 1) << "pre-load at 8 s";
    StepTo(9);
    EXPECT_EQ(manager->timer, 0);
    EXPECT_TRUE(manager->interOK);
    // Ending the window sends no request of its own, so the count is still the one from 8 s.
    EXPECT_EQ(Loads(AdFormat::Interstitial), loads + 1);
}

// With frequency 60 the timer reaches 60 at 6 + 59 = 65 s and the window ends one tick later. A
// full window thus takes 61 s: 66 + 61 = 127 and 127 + 61 = 188.
TEST_F(AdCadenceTest, DefaultFrequencyPreloadsAtSixtyFiveAndEndsWindowsAt66And127And188) {
    StartWithoutInterstitials(60);
    StepTo(5.5);
    int loads = Loads(AdFormat::Interstitial);
    manager->interOK = false;
    StepTo(65 - kStepSeconds);
    EXPECT_EQ(Loads(AdFormat::Interstitial), loads);
    StepTo(65);
    EXPECT_EQ(Loads(AdFormat::Interstitial), loads + 1);
    for (double end : {66.0, 127.0, 188.0}) {
        StepTo(end - kStepSeconds);
        EXPECT_FALSE(manager->interOK) << "before " << end;
        StepTo(end);
        EXPECT_TRUE(manager->interOK) << "at " << end;
        EXPECT_EQ(manager->timer, 0);
        // The flag stays true until something uses it, so it is cleared here to make the next
        // window's end visible.
        manager->interOK = false;
    }
}

// At the frame steps players meet, each moment of the timetable falls on the first frame that reaches it: the
// pre-load at 65 s, the window ends at 66, 127 and 188 s, and the first interstitial at 6 s (the request at
// 5 s, then a second of the loading overlay).
TEST_F(AdCadenceTest, TimetableLandsOnTheFirstFrameOfEachMomentAtPlayersFrameSteps) {
    // True when this frame has reached the moment and the one before had not. The tolerance
    // absorbs the rounding of many added steps. With step 0.0173 and moment 65, the frame at
    // 65.0134 passes because the one before it was at 64.9961.
    auto firstFrameAt = [](double frameTime, double moment, double step) {
        return frameTime >= moment - platform::kTimeTolerance &&
               frameTime - step < moment - platform::kTimeTolerance;
    };
    // The first three steps divide a second evenly, so frames fall on the moments themselves. With
    // 0.0173 they fall between frames.
    for (double step : {1.0 / 60, 1.0 / 30, 1.0 / 144, 0.0173}) {
        SCOPED_TRACE("step " + std::to_string(step));
        ResetEngine();
        platform::TestAdSettings settings = FixedDelay();
        settings.fill[1] = false;
        InstallAds(settings);
        manager = &MakeManager(60);
        ads = &MakeAdmob([](AdmobManager& a) {
            a.enableRewardedVideos = false;
            a.enableBanner = false;
        });
        while (Now() < 5.5) engine->Step(step);  // past the start-up's own request
        manager->interOK = false;
        int loads = Loads(AdFormat::Interstitial);
        // Stays -1 until the first new request, and later ones don't overwrite it. If none comes,
        // the check after the loop fails on the -1.
        double preload = -1;
        std::vector<double> windowEnds;
        // Looks after every single frame, so the recorded times are those of the frames on which
        // the change happened.
        while (windowEnds.size() < 3) {
            engine->Step(step);
            if (preload < 0 && Loads(AdFormat::Interstitial) > loads) preload = Now();
            if (manager->interOK) {
                windowEnds.push_back(Now());
                manager->interOK = false;
            }
        }
        EXPECT_TRUE(firstFrameAt(preload, 65, step)) << "pre-load at " << preload;
        const double ends[] = {66, 127, 188};
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(firstFrameAt(windowEnds[i], ends[i], step)) << windowEnds[i];

        // The start sequence with an interstitial that fills.
        ResetEngine();
        InstallAds();
        manager = &MakeManager(60);
        ads = &MakeAdmob([](AdmobManager& a) { a.enableRewardedVideos = false; });
        {
            platform::Engine::BuildScope scope(*engine);
            engine->FindByName("LoadingCanvas")->AddComponent<Loading>();
        }
        StepFrames(1, step);
        while (network->Shows().empty() && Now() < 10) engine->Step(step);
        // Stops the test here if the ten seconds ran out, since front() on an empty list is
        // undefined.
        ASSERT_FALSE(network->Shows().empty());
        EXPECT_EQ(network->Shows().front().format, AdFormat::Interstitial);
        EXPECT_TRUE(firstFrameAt(network->Shows().front().gameSeconds, 6, step))
            << "first interstitial at " << network->Shows().front().gameSeconds;
    }
}

// Of the five rows, the three that may request ads pre-load at 8 s, two of them with DISABLEADS
// set. A refused or missing answer stops the request.
TEST_F(AdCadenceTest, PreloadTakesPlaceWhateverDisableAdsButNeverWithoutConsent) {
    using Answer = platform::ConsentHeadlessAnswer;
    struct Row {
        const char* name;
        bool disableAds;
        platform::ConsentRegion region;
        Answer answer;
        bool preloads;
    };
    const Row rows[] = {
        {"consent given", false, platform::ConsentRegion::Eea, Answer::Consent, true},
        {"consent given, DISABLEADS", true, platform::ConsentRegion::Eea, Answer::Consent, true},
        {"consent not required, DISABLEADS", true, platform::ConsentRegion::NotEea, Answer::Open, true},
        {"consent refused", false, platform::ConsentRegion::Eea, Answer::Refuse, false},
        {"consent required, not answered", false, platform::ConsentRegion::Eea, Answer::Open, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        // The data directory is used by every row, so an answer saved by one row could otherwise
        // decide the next.
        std::filesystem::remove(dataDir / "consent.json");
        platform::ConsentSettings consent;
        consent.regionOverride = row.region;
        consent.headless = true;
        consent.headlessAnswer = row.answer;
        StartWithoutInterstitials(3, consent);
        // Set only after start-up, so the ad manager comes up the same way in the rows that differ
        // in this flag alone.
        manager->DISABLEADS = row.disableAds;
        // The count is taken half a second before the tick at 8 s, so start-up requests are
        // already in it and the difference is the pre-load alone.
        StepTo(7.5);
        int loads = Loads(AdFormat::Interstitial);
        StepTo(8);
        EXPECT_EQ(Loads(AdFormat::Interstitial), loads + (row.preloads ? 1 : 0));
    }
}

// Each row logs one line. With DISABLEADS the allowance stays as it was. In the other rows it ends
// up false, even offline, where nothing is shown.
TEST_F(AdCadenceTest, CallInterstitialUsesUpTheAllowanceWhateverHappens) {
    struct Row {
        const char* name;
        bool online;
        bool disableAds;
        bool interOK;
        bool showsOverlay;
        bool interOKAfter;
        const char* extraLine;
    };
    const Row rows[] = {
        {"allowed and online", true, false, true, true, false, nullptr},
        {"not allowed", true, false, false, false, false, nullptr},
        {"offline", false, false, true, false, false, nullptr},
        {"ads disabled", true, true, true, false, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        // An ad is loaded in every row, so a missing overlay comes from the row's flags and not
        // from an empty slot.
        StartWithLoadedInterstitial();
        SetOnline(row.online);
        manager->DISABLEADS = row.disableAds;
        manager->interOK = row.interOK;
        // Any value other than 0 would do. It makes a reset visible, and it must survive in the
        // rows that show nothing.
        manager->timer = 12;
        timed.lines.clear();
        manager->CallInterstitial();
        EXPECT_EQ(timed.Count("CALL INTERSTITIAL"), 1);
        EXPECT_EQ(static_cast<int>(timed.lines.size()), 1) << timed.lines.back().text;
        EXPECT_EQ(ads->ADLOAD->IsActiveSelf(), row.showsOverlay);
        EXPECT_EQ(manager->interOK, row.interOKAfter);
        EXPECT_EQ(manager->timer, row.showsOverlay ? 0 : 12) << "only the show sequence resets the timer";
    }
    // Twice in one window: the second writes only its line.
    ResetEngine();
    StartWithLoadedInterstitial();
    manager->CallInterstitial();
    // Longer than the second that the loading overlay takes, so the first ad has reached the
    // network before the second call.
    StepSeconds(1.5);
    timed.lines.clear();
    manager->CallInterstitial();
    EXPECT_EQ(static_cast<int>(timed.lines.size()), 1);
    EXPECT_EQ(network->Shows().size(), 1u);
}

// Online and allowed, but with no ad to show: the call gets as far as the readiness check, and the
// allowance is gone all the same.
TEST_F(AdCadenceTest, CallInterstitialWithoutReadyAdLogsNotReadyAndStillUsesTheAllowance) {
    platform::TestAdSettings settings = FixedDelay();
    settings.fill[1] = false;
    InstallAds(settings);
    manager = &MakeManager();
    ads = &MakeAdmob();
    // Gives the start-up request time to come back without an ad.
    StepSeconds(1);
    manager->CallInterstitial();
    EXPECT_EQ(timed.Count("Interstitial is not ready yet"), 1);
    EXPECT_FALSE(manager->interOK);
}

// Unlike CallInterstitial, this call does not ask for the allowance: interOK is false in every
// row, and the overlay still comes up when an ad is loaded, the device is online and ads are
// enabled.
TEST_F(AdCadenceTest, CallADLOADShowsALoadedAdWhateverTheCadenceSays) {
    struct Row {
        const char* name;
        bool disableAds;
        bool loaded;
        bool online;
        bool shows;
    };
    const Row rows[] = {
        {"loaded, online, interOK false", false, true, true, true},
        {"ads disabled", true, true, true, false},
        {"nothing loaded", false, false, true, false},
        {"offline", false, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        StartWithLoadedInterstitial();
        // Drops the ad that the fixture loaded, which leaves the slot empty.
        if (!row.loaded) ads->interstitial.reset();
        SetOnline(row.online);
        manager->DISABLEADS = row.disableAds;
        manager->interOK = false;
        timed.lines.clear();
        manager->CallADLOAD();
        EXPECT_EQ(ads->ADLOAD->IsActiveSelf(), row.shows);
        EXPECT_TRUE(timed.lines.empty()) << "writes no line of its own";
        EXPECT_FALSE(manager->interOK);
    }
}

// The backdrop and the banner view are separate objects that must change together, so both are
// checked after each effective call.
TEST_F(AdCadenceTest, BannerFollowsDisableAdsAndTheNetwork) {
    StartWithLoadedInterstitial();
    StepSeconds(3);  // the banner is loaded
    auto& backdrop = *engine->FindByName("BannerBG");
    // The lines below go through this pointer, so the test must stop here if there is no banner.
    ASSERT_TRUE(ads->bannerView);
    ASSERT_TRUE(ads->bannerView->IsOnScreen());
    manager->HideBanner();
    EXPECT_FALSE(backdrop.IsActiveSelf());
    EXPECT_FALSE(ads->bannerView->IsOnScreen());
    SetOnline(false);
    // The banner is hidden at this point, so an unchanged state means it stays hidden.
    manager->ShowBanner();
    EXPECT_FALSE(backdrop.IsActiveSelf()) << "offline, nothing changes";
    SetOnline(true);
    manager->ShowBanner();
    EXPECT_TRUE(backdrop.IsActiveSelf());
    EXPECT_TRUE(ads->bannerView->IsOnScreen());
    manager->DISABLEADS = true;
    // Called while the banner is showing: with DISABLEADS set, the show call works as a hide call.
    manager->ShowBanner();
    EXPECT_FALSE(backdrop.IsActiveSelf()) << "DISABLEADS hides even a showing banner";
    EXPECT_FALSE(ads->bannerView->IsOnScreen());
}

TEST_F(AdCadenceTest, RewardVideoResetsTheCadenceAndINTEROFFToo) {
    StartWithLoadedInterstitial();
    // Time for the rewarded video to load, without which HasVideo would be false.
    StepSeconds(3);
    EXPECT_TRUE(manager->HasVideo());
    manager->DISABLEADS = true;  // not tested by the rewarded call
    manager->timer = 8;
    manager->ShowRewardVideo(2);
    EXPECT_EQ(ads->item, 2);
    EXPECT_EQ(manager->timer, 0);
    EXPECT_FALSE(manager->interOK);
    EXPECT_TRUE(network->CoverShowing());
    // Both values are moved away from what the rewarded call left, or the checks on INTEROFF would
    // pass without it doing anything.
    manager->timer = 5;
    manager->interOK = true;
    manager->INTEROFF();
    EXPECT_EQ(manager->timer, 0);
    EXPECT_FALSE(manager->interOK);
}

TEST_F(AdCadenceTest, SettingsRibbonAndPages) {
    InstallAds();
    manager = &MakeManager();
    auto& sound = Make("soundBT");
    auto& soundAnimator = sound.AddComponent<platform::AnimationController>();
    auto& music = Make("MusicBT");
    auto& musicAnimator = music.AddComponent<platform::AnimationController>();
    manager->soundBT = platform::Ref<platform::SceneObject>(sound);
    manager->MusicBT = platform::Ref<platform::SceneObject>(music);
    auto& audio = Make("AudioManager").AddComponent<AudioManager>();
    StepFrames(1);
    audio.mute = true;
    manager->OpenSettings();
    // In both checks the second argument is the opposite of the expected result, so a fallback
    // value alone can't pass them. Mute turns off the sound button and leaves the music button on.
    EXPECT_FALSE(soundAnimator.GetBool("on", true));
    EXPECT_TRUE(musicAnimator.GetBool("on", false));

    auto& ribbon = Make("CP_Ribbon");
    auto& tween = ribbon.AddComponent<platform::Tween>([](platform::Tween& t) {
        t.property = platform::TweenProperty::Position;
        // The ribbon's own place, x = 0, is the other end of the tween. Opening plays from -1000
        // to 0 and closing plays the same tween backwards, so it must end at -1000 again.
        t.from = {-1000, 0, 0};
        t.durationSeconds = 0.5;
    });
    manager->CP_Ribbon = platform::Ref<platform::SceneObject>(ribbon);
    manager->MoreGamesButtonSwitch();
    EXPECT_TRUE(manager->open);
    EXPECT_TRUE(tween.IsPlaying());
    EXPECT_FALSE(tween.IsBackwards());
    // Twice the tween's length, so it has surely finished.
    StepSeconds(1);
    EXPECT_EQ(ribbon.GetTransform().localPosition.x, 0);
    manager->MoreGamesButtonSwitch();
    EXPECT_FALSE(manager->open);
    EXPECT_TRUE(tween.IsBackwards());
    StepSeconds(1);
    EXPECT_EQ(ribbon.GetTransform().localPosition.x, -1000);

    // Pages open through the platform's launcher (a stand-in program records the address; up to 10 s under
    // load).
    auto script = dataDir / "launcher.sh";
    {
        // The inner block closes the stream, so the script is complete before it is first run.
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"$1\" >> '" << (dataDir / "opened.txt").string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    platform::AppServices::Settings settings;
    settings.launcherProgram = script.string();
    // The manager already exists when the services are replaced, so its page calls must look them
    // up when they run.
    engine->GetServices().Set(std::make_shared<platform::AppServices>(settings));
    manager->instagramPage = "https://insta.example/zorvikon";
    manager->facebookPage = "https://fb.example/zorvikon";
    manager->privacyPage = "https://zorvikon.example/privacy";
    // Each launcher runs on its own, so one page at a time, each waited for (up to 10 s under load).
    auto lastOpened = [this](size_t lines) {
        std::vector<std::string> opened;
        for (int i = 0; i < 1000 && opened.size() < lines; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream in(dataDir / "opened.txt");
            opened.clear();
            for (std::string line; std::getline(in, line);) opened.push_back(line);
        }
        return opened.size() == lines ? opened.back() : std::string("(nothing opened)");
    };
    manager->InstaLike();
    EXPECT_EQ(lastOpened(1), "https://insta.example/zorvikon");
    manager->FBLike();
    EXPECT_EQ(lastOpened(2), "https://fb.example/zorvikon");
    manager->PrivacyPolicy();
    EXPECT_EQ(lastOpened(3), "https://zorvikon.example/privacy");
    // Only the request is checked. The engine keeps running until its owner acts on it.
    manager->ExitApp();
    EXPECT_TRUE(engine->QuitRequested());
}

}  // namespace
