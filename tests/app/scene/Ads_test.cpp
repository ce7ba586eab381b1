// The ads in the real scene "zorvikon", built headless from the shipped configuration file: the whole cadence
// over 130 s, the song across an interstitial, Escape, the debug panel's consent reset, the layout around the
// banner, and pictures of every ad screen.
#include "app/scene/Ads.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "ads/AdmobManager.h"
#include "app/AudioSetup.h"
#include "app/CoreSetup.h"
#include "app/DisplaySetup.h"
#include "app/SoundSetup.h"
#include "app/StageQueries.h"
#include "app/ZorvikonScene.h"
#include "app/scene/Privacy.h"
#include "app/scene/Shell.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/anim/AnimationController.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/KeyInput.h"
#include "platform/input/PointerInput.h"
#include "platform/services/AppServices.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScreenSize.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiText.h"
#include "shell/PopMessage.h"
#include "shell/ZorvikManager.h"
#include "stage/MusicManager.h"
#include "stage/StageToggles.h"
#include "support/AdsFixture.h"
#include "support/AudioTestSupport.h"
#include "support/ShippedScene.h"

namespace {

using platform::Vec2;
using Zorvikon::Framework::ZorvikManager;
using Edit = std::function<void(nlohmann::json&)>;

// Configuration edit that has the headless run answer the consent form with "consent", so no test
// step has to press it. It is passed whole to Start or called first inside a larger edit. A test
// that needs the form to stay open leaves it out.
void AnswerConsent(nlohmann::json& config) { config["consent"]["headlessAnswer"] = "consent"; }

// Drives the running scene through its input services and looks at the result by object name,
// screen rectangle and log line. Start has to run before the other helpers, because it builds the
// scene and fetches the three service pointers. A test that calls ResetEngine calls Start again,
// which fetches those pointers from the new engine.
class AdsSceneTest : public testing_support::EngineFixture {
  protected:
    // The shipped configuration file with `edit` applied.
    void Start(const Edit& edit) {
        testing_support::StartShippedScene(*engine, dataDir, kSeed, edit);
        // A fatal assertion inside StartShippedScene returns from that function alone, so its
        // failure is looked up here before services are asked of an engine whose scene may not
        // have started.
        if (HasFatalFailure()) return;
        network = engine->GetServices().Get<platform::TestAdNetwork>();
        consent = engine->GetServices().Get<platform::ConsentKeeper>();
        audio = engine->GetServices().Get<platform::AudioSystem>();
        ASSERT_TRUE(network && consent && audio);
    }
    // For objects the test expects to exist, which is why it returns a reference that can be
    // chained. Where absence is a valid outcome, as with the test banner or a closed ad, the tests
    // call engine->FindByName and compare with nullptr.
    platform::SceneObject& Find(const char* name) {
        auto* object = engine->FindByName(name);
        EXPECT_NE(object, nullptr) << name;
        return *object;
    }
    // Resolves the object through the camera of the canvas it sits on, so the result is in screen
    // pixels with y growing downwards. Pointer positions use the same coordinates, which lets a
    // centre from here go straight into Tap.
    platform::ScreenRect RectOf(const platform::SceneObject& object) {
        platform::ScreenRect rect;
        EXPECT_TRUE(platform::ScreenRectOf(object, platform::FindCanvas(object)->Camera(), rect))
            << object.name;
        return rect;
    }
    platform::ScreenRect RectOf(const char* name) { return RectOf(Find(name)); }
    // Finds an object by its path under a named root, with slashes between the levels. Names such
    // as "Close" occur under several screens, so a search by bare name could return the wrong one.
    platform::SceneObject& Child(const char* root, const char* path) {
        auto* child = Find(root).FindChild(path);
        EXPECT_NE(child, nullptr) << root << "/" << path;
        return *child;
    }
    // Press and release fall in separate frames, so the scene sees the pointer held for one frame
    // and let go in the next. When this returns, the release has been handled, and two frames have
    // passed.
    void Tap(Vec2 p) {
        auto& pointer = *engine->GetServices().Get<platform::PointerInput>();
        pointer.Down(p);
        StepFrames(1);
        pointer.Up(p);
        StepFrames(1);
    }
    // Presses the middle of the object's rectangle. The press goes to whatever lies on top there,
    // so an object under a form or an ad does not receive it.
    void TapOn(const char* name) { Tap(RectOf(name).Center()); }
    // Drags a palette image onto a stage position; both indexes count from zero, while the log
    // names positions from one. Drag(1, 0) takes the second image and logs "Position 1", Drag(0,
    // 1) logs "Position 2". The palette is scrolled first so that the image has a point on the
    // screen to grab. If either lookup fails, the drag ends before the pointer goes down, so no
    // press is left hanging.
    void Drag(int paletteIndex, int positionIndex) {
        Vec2 from, to;
        ASSERT_TRUE(ScrollPaletteToImage(*engine, paletteIndex, from));
        ASSERT_TRUE(PositionCenter(*engine, positionIndex, to));
        auto& pointer = *engine->GetServices().Get<platform::PointerInput>();
        pointer.Down(from);
        StepFrames(1);
        pointer.Move(to);
        StepFrames(1);
        pointer.Up(to);
        StepFrames(1);
    }
    // One key press handled in one frame. Several tests count on a press closing at most one
    // thing, so closing an ad and the panel under it takes two calls.
    void PressEscape() {
        engine->GetServices().Get<platform::KeyInput>()->Press(platform::Key::Escape);
        StepFrames(1);
    }
    // Game time stands still while a full-screen ad is up, so this counts frames of the unscaled clock.
    void StepUnscaled(double seconds) { StepFrames(static_cast<int>(std::lround(seconds / kStepSeconds))); }
    // A screenshot in the temporary folder, or in CATSTAGE_KEEP_SCREENSHOTS when that names a folder.
    std::string Shot(const std::string& name) {
        std::string path = dataDir.File(name);
        if (const char* keep = std::getenv("CATSTAGE_KEEP_SCREENSHOTS"))
            path = (std::filesystem::path(keep) / name).string();
        // A picture that cannot be saved fails the test but does not stop it. The path is returned
        // so that the caller can read the pixels back from the file.
        EXPECT_TRUE(SaveScreenshot(*engine, path)) << path;
        return path;
    }

    // Keeps log lines together with the time they were written. It belongs to the fixture and not
    // to the engine, so its lines outlive ResetEngine; a test that counts lines over several runs
    // clears it before each start.
    testing_support::TimedLog timed{engine};
    platform::TestAdNetwork* network = nullptr;
    platform::ConsentKeeper* consent = nullptr;
    platform::AudioSystem* audio = nullptr;
};

// Steps frame by frame and compares the moments of calls, overlays and ads with exact times. Exact
// comparison of doubles works here because the fixed step adds up to whole and half seconds
// without rounding; a step that did not would break these checks.
TEST_F(AdsSceneTest, HeadlessRunOf130SecondsShowsOneInterstitialPerWindowEachAfterTheOverlay) {
    Start(AnswerConsent);
    auto& overlay = Find(kAdLoadOverlayName);
    std::vector<double> overlayShown;
    bool wasUp = false;
    while (Now() < 130) {
        StepFrames(1);
        bool up = overlay.IsActiveInHierarchy();
        // Records the rising edge. The overlay stays up for many frames, and without wasUp each of
        // them would add an entry.
        if (up && !wasUp) overlayShown.push_back(Now());
        wasUp = up;
    }
    // The scene asks for an interstitial at 5 s and then at every multiple of ten up to 130 s,
    // which makes 14 calls. Most of them show nothing, because they fall inside the window in
    // which no new ad is allowed.
    std::vector<double> calls = {5};
    for (int t = 10; t <= 130; t += 10) calls.push_back(t);
    EXPECT_EQ(timed.TimesOf("CALL INTERSTITIAL"), calls);

    // Allowed at start, then once the window of 61 ticks after the first show has ended (67 s).
    std::vector<double> shows;
    for (const auto& show : network->Shows()) {
        EXPECT_EQ(show.format, platform::AdFormat::Interstitial);
        shows.push_back(show.gameSeconds);
    }
    // The call at 5 s brings the ad at 6 s. The window ends at 67 s, but the calls come at
    // multiples of ten, so the first one to pass is at 70 s and its ad follows at 71 s. The call
    // at 60 s comes too early.
    EXPECT_EQ(shows, (std::vector<double>{6, 71}));
    EXPECT_EQ(overlayShown, (std::vector<double>{5, 70})) << "the overlay a second before each ad";
    EXPECT_EQ(timed.Count("Interstitial is not ready yet"), 0);
    EXPECT_EQ(timed.Count("Admob Initialized"), 1);
    // Each load serves one show: the first the ad at 6 s, the second the ad at 71 s. The pre-load
    // comes 60 s after a show, so by the same spacing a third would fall at 131 s, just past the
    // end of this run.
    EXPECT_EQ(network->LoadsRequested(platform::AdFormat::Interstitial), 2)
        << "start-up, then the pre-load at 66 s";
    for (const auto& line : timed.lines) EXPECT_NE(line.level, platform::LogLevel::Error) << line.text;
}

// The start sequence keeps its timetable with the loading screen switched off; only the screen stays hidden.
TEST_F(AdsSceneTest, StartSequenceRunsAtFiveSecondsWithOrWithoutTheLoadingScreen) {
    for (bool screen : {true, false}) {
        SCOPED_TRACE(screen ? "loading screen on" : "loading screen off");
        // The second pass needs an engine of its own and an empty log. With the lines of the first
        // pass still there, TimesOf would return two entries of 5 where one is expected.
        ResetEngine();
        timed.lines.clear();
        Start([screen](nlohmann::json& config) {
            AnswerConsent(config);
            config["scene"]["enableLoadingScreen"] = screen;
        });
        auto& canvas = Find(kLoadingCanvasName);
        bool canvasSeen = false;
        while (Now() < 6.5) {
            StepFrames(1);
            // Latches, because the canvas is up for only part of the run. With the loading screen
            // off it has to stay hidden in every frame, which a single look at the end would not
            // prove.
            canvasSeen = canvasSeen || canvas.IsActiveInHierarchy();
            // Without this hide, a backdrop left active from earlier would satisfy the last check
            // of the loop, and the test would say nothing about what happens at 5 s. The equality
            // holds in one frame, since the clock lands exactly on 4.5.
            if (Now() == 4.5) ZorvikManager::Instance->HideBanner();  // so that 5 s can show it again
        }
        EXPECT_EQ(canvasSeen, screen);
        EXPECT_EQ(timed.TimesOf("Showing consent form...GIVEN"), std::vector<double>{5});
        EXPECT_EQ(timed.TimesOf("CALL INTERSTITIAL"), std::vector<double>{5});
        // Stops the test here when the count is wrong, because the next line indexes the first
        // show.
        ASSERT_EQ(network->Shows().size(), 1u);
        EXPECT_EQ(network->Shows()[0].gameSeconds, 6) << "the first interstitial after its overlay";
        EXPECT_TRUE(Find(kBannerBackdropName).IsActiveSelf()) << "the banner shown again at 5 s";
    }
}

// Records the mix to a file while an interstitial opens and closes, then reads the samples back.
// Silence is checked inside the ad, and the song is compared with itself one pass later to show
// that it kept its place.
TEST_F(AdsSceneTest, RecordingAcrossAnInterstitialIsSilentWhileItIsUpAndInLockstepAfter) {
    Start(AnswerConsent);
    std::string wav = dataDir.File("across.wav");
    ASSERT_TRUE(audio->StartRecording(wav));
    // The audio clock was already running when the recording began. Subtracting this start turns
    // clock readings into frame indexes of the WAV file, which is how opened and closed are used
    // further down.
    std::int64_t recordStart = audio->ClockFrames();
    StepSeconds(2);
    Drag(0, 2);  // the first layer comes in
    std::int64_t opened = -1, closed = -1;
    // Finds the first step with the cover up and the first one after it with the cover gone; -1
    // means not seen yet. Both cannot be set in the same step, since one needs the cover showing
    // and the other needs it gone. The limit uses unscaled time because game time stands still
    // under an ad and would never reach it.
    while (closed < 0) {
        StepFrames(1);
        if (opened < 0 && network->CoverShowing()) opened = audio->ClockFrames() - recordStart;
        if (opened >= 0 && !network->CoverShowing()) closed = audio->ClockFrames() - recordStart;
        ASSERT_LT(engine->Time().unscaledTime, 20) << "no interstitial came";
    }
    auto* music = engine->FindFirst<MusicManager>();
    ASSERT_NE(music, nullptr);
    // One pass of the song is 16 s at 48000 frames a second, 768000 frames. Samples this far apart
    // should be equal as long as the same layers play.
    const std::int64_t pass = 16 * 48000;
    // Two passes more, to hear seams after the ad.
    while (audio->ClockFrames() - recordStart < closed + 2 * pass + 48000) StepFrames(1);
    // The recording has to end before the file is read. The last frame read below is closed + 2 *
    // pass - block, which lies more than a second inside what the loop above recorded.
    ASSERT_TRUE(audio->StopRecording());

    auto recording = testing_support::ReadWav(wav);
    ASSERT_EQ(recording.channels, 2);
    // The margins around the ad are counted in whole audio blocks: two after it opens for the
    // silence check, and one on each side of the ad for the comparisons. They keep the blocks in
    // which the gain changes out of the checks.
    const std::int64_t block = audio->BlockFrames();
    // Silence from the block after the ad opened to the block it closed in.
    std::int64_t loud = 0;
    // Counts frames in which either channel is not exactly zero; a frame with both channels loud
    // counts once. There is no threshold, so even a very quiet remainder of the song fails the
    // check.
    for (std::int64_t f = opened + 2 * block; f < closed; ++f)
        loud += recording.At(f, 0) != 0 || recording.At(f, 1) != 0;
    EXPECT_EQ(loud, 0) << "samples heard while the ad was up, of " << closed - opened - 2 * block;

    // The same frames one pass apart: before the ad and after it, and across the seams after it.
    auto compare = [&](std::int64_t from, std::int64_t to, const char* what) {
        SCOPED_TRACE(what);
        // Two silent stretches would also match sample for sample, so the mean energy per frame
        // has to exceed a floor as well. worst keeps the largest difference found on either
        // channel, and the check accepts nothing but zero.
        double energy = 0, worst = 0;
        for (std::int64_t f = from; f < to; ++f)
            for (int c = 0; c < 2; ++c) {
                energy += recording.At(f, c) * recording.At(f, c);
                worst = std::max(
                    worst, static_cast<double>(std::abs(recording.At(f, c) - recording.At(f + pass, c))));
            }
        EXPECT_GT(energy / static_cast<double>(to - from), 1e-4) << "the song is heard";
        EXPECT_EQ(worst, 0) << "one pass later the song is sample for sample the same";
    };
    // The three seconds before the ad are matched with the stretch from opened + 13 s to opened +
    // 16 s, by which time the ad has to be gone. They agree only if the song went on counting
    // while it was silenced. Had it been held for the length of the ad, the later samples would be
    // shifted by that length.
    compare(opened - 3 * 48000, opened - block, "before the ad, against one pass later (after it)");
    // Covers nearly a whole pass, from one block after the ad closed to one block short of a pass
    // later. A stretch that long takes in the point where the song starts over, wherever in the
    // song the ad happened to close.
    compare(closed + block, closed + pass - block,
            "the pass after the ad, against the next one, seams included");
    std::printf("interstitial up from %.3f s to %.3f s of the recording; silent %lld frames\n",
                static_cast<double>(opened) / 48000, static_cast<double>(closed) / 48000,
                static_cast<long long>(closed - opened - 2 * block));
    EXPECT_EQ(audio->DuckGain(), 1.0f);
    EXPECT_EQ(audio->MasterVolume(), 1.0f);
}

// Three separate gains are in play: the master volume for sound, the song bus for music and the
// duck gain for ads. The test mutes the first two by hand, lets an ad come and go, and checks that
// the ad touched neither.
TEST_F(AdsSceneTest, SettingsTogglesActAsTheStageButtonsAndAnAdGivesEveryVolumeBack) {
    Start(AnswerConsent);
    StepSeconds(2);  // the form is answered; the loading screen does not take presses
    TapOn(kSettingsButtonName);
    // Reads the flag the toggle is animated by, which is what the player sees. It is checked
    // beside the volumes because picture and sound could disagree.
    auto on = [&](const char* name) {
        return Find(name).GetComponent<platform::AnimationController>()->GetBool("on", false);
    };
    TapOn("Settings Sound");
    TapOn("Settings Music");
    auto* toggles = engine->FindFirst<StageToggles>();
    ASSERT_NE(toggles, nullptr);
    EXPECT_EQ(audio->MasterVolume(), 0.0f);
    EXPECT_FALSE(toggles->IsSongOn());
    EXPECT_EQ(audio->BusVolume(platform::MixBus::Song), 0.0f);
    EXPECT_FALSE(on("Settings Sound"));
    EXPECT_FALSE(on("Settings Music"));
    EXPECT_FALSE(on(kMusicToggleName)) << "the stage's own button shows the same";
    // Closes the settings panel, so that the tap on the settings button after the ad opens it
    // afresh and its toggles have to pick up the current state.
    PressEscape();

    while (!network->CoverShowing()) StepFrames(1);
    // The ad silences everything through the duck gain and afterwards puts that gain back to 1. If
    // it used the master volume instead, closing it would either undo the player's mute or have to
    // remember it.
    EXPECT_EQ(audio->DuckGain(), 0.0f);
    while (network->CoverShowing()) StepFrames(1);
    EXPECT_EQ(audio->DuckGain(), 1.0f);
    EXPECT_EQ(audio->MasterVolume(), 0.0f) << "still muted after the ad";
    EXPECT_EQ(audio->BusVolume(platform::MixBus::Song), 0.0f) << "still without the song";

    TapOn(kSettingsButtonName);
    EXPECT_FALSE(on("Settings Music")) << "opening the panel shows what plays";
    TapOn("Settings Music");
    TapOn("Settings Sound");
    EXPECT_EQ(audio->BusVolume(platform::MixBus::Song), 1.0f);
    EXPECT_EQ(audio->MasterVolume(), 1.0f);
    EXPECT_TRUE(on("Settings Music"));
    EXPECT_TRUE(on("Settings Sound"));
}

TEST_F(AdsSceneTest, EscapeClosesAClosableAdThenTheSettingsPanelThenTheRibbon) {
    Start(AnswerConsent);
    StepSeconds(12);  // the first interstitial has come and gone, the loading canvas is down
    ASSERT_FALSE(network->CoverShowing());
    TapOn(kSettingsButtonName);
    ASSERT_TRUE(Find(kSettingsPanelName).IsActiveSelf());
    TapOn("Support Us");
    StepFrames(2);
    ASSERT_TRUE(network->CoverShowing()) << "the rewarded ad";
    // An Escape that comes too early is used up by the ad: the ad stays, and the panel underneath
    // stays too. If it passed through, the player would find the settings closed behind the ad.
    PressEscape();
    EXPECT_TRUE(network->CoverShowing()) << "not closable during its countdown";
    EXPECT_TRUE(Find(kSettingsPanelName).IsActiveSelf());
    // The countdown has to be waited out on the unscaled clock, since the ad has stopped game
    // time. 4.5 s is enough for the ad to become closable.
    StepUnscaled(4.5);
    PressEscape();
    EXPECT_FALSE(network->CoverShowing()) << "closable after the countdown";
    EXPECT_TRUE(Find(kSettingsPanelName).IsActiveSelf()) << "one press closes one thing";
    PressEscape();
    EXPECT_FALSE(Find(kSettingsPanelName).IsActiveSelf());

    EXPECT_EQ(RectOf(kRibbonName).width, 0) << "the closed ribbon draws nothing beside a wide layout";
    ZorvikManager::Instance->MoreGamesButtonSwitch();
    StepSeconds(1);
    ASSERT_TRUE(ZorvikManager::Instance->open);
    EXPECT_GT(RectOf(kRibbonName).width, 300);
    PressEscape();
    EXPECT_FALSE(ZorvikManager::Instance->open);
    PressEscape();  // nothing open: nothing happens
    EXPECT_FALSE(ZorvikManager::Instance->open);
    // The open flag changes as soon as the key is handled, while the ribbon needs time to slide
    // away. Its width is therefore measured a second later and not in the same frame as the flag.
    StepSeconds(1);
    EXPECT_EQ(RectOf(kRibbonName).width, 0);
}

// The X of a full-screen ad in the running scene: the rewarded ad from "Support us" (whose paid event has
// replaced it in the ad manager by then), and either format after a debug reset while it was up.
TEST_F(AdsSceneTest, AnAdsXClosesItAfterItsPaidEventAndAfterADebugResetWhileItIsUp) {
    struct Row {
        const char* name;
        bool rewarded;
        bool resetWhileUp;
    };
    // The first row follows the plain path of a rewarded ad. The other two restart the scene under
    // an open ad, once for each format, and the ad's close control has to work all the same.
    for (Row row : {Row{"rewarded", true, false}, Row{"rewarded, reset while up", true, true},
                    Row{"interstitial, reset while up", false, true}}) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        Start([](nlohmann::json& config) {
            AnswerConsent(config);
            config["scene"]["SHOWFPS"] = true;               // the debug panel with its reset
            config["testAds"]["headlessCloseSeconds"] = 60;  // only the X closes it
        });
        ASSERT_TRUE(
            StepUntil([this] { return network->CoverShowing(); }, 10 * 64));  // the first interstitial
        // The rewarded rows first clear the start-up interstitial, which Escape closes without a
        // wait, and then ask for their own ad from the settings panel. The interstitial row goes
        // on with the ad that is already up.
        if (row.rewarded) {
            PressEscape();
            ASSERT_FALSE(network->CoverShowing());
            TapOn(kSettingsButtonName);
            TapOn("Support Us");
            ASSERT_TRUE(network->CoverShowing());
            StepUnscaled(4.5);  // the countdown: "Reward earned!"
        }
        const char* screen = row.rewarded ? "Test Rewarded" : "Test Interstitial";
        if (row.resetWhileUp) {
            // What the debug panel's reset does (its button is under the ad, which takes every press).
            Find(kResetConsentName).GetComponent<platform::UiButton>()->Click();
            StepFrames(2);
            ASSERT_TRUE(network->CoverShowing()) << "the ad stays up across the scene's new start";
        }
        // Read directly before the tap, so that loads requested at start-up or by the reset are
        // already in the number and the difference comes from closing the ad.
        int rewardedLoads = network->LoadsRequested(platform::AdFormat::Rewarded);
        // The control is found under the ad's own root and pressed through the pointer as a player
        // would press it. That also proves that the ad still receives presses after the scene
        // under it has started again.
        Tap(RectOf(Child(screen, "Close")).Center());
        StepFrames(1);  // the closed event
        EXPECT_FALSE(network->CoverShowing());
        EXPECT_EQ(engine->FindByName(screen), nullptr);
        // The ad holds the time scale down while it is up. If closing it did not bring the scale
        // back to 1, the stage would stay frozen with nothing covering it.
        EXPECT_EQ(engine->Time().timeScale, 1.0);
        if (!row.resetWhileUp) {
            EXPECT_EQ(network->LoadsRequested(platform::AdFormat::Rewarded), rewardedLoads + 1)
                << "a new rewarded ad is loaded once it closes";
        }
        StepSeconds(2);
        EXPECT_TRUE(ZorvikManager::Instance) << "the run goes on";
    }
}

TEST_F(AdsSceneTest, KeysDoNotReachTheStageUnderTheConsentFormOrAFullScreenAdButFullScreenStillToggles) {
    Start([](nlohmann::json&) {});  // the form stays open
    // The key is handled in the frame that follows the press, so a WasPressed query right after
    // this call still refers to that same frame.
    auto press = [&](platform::Key key) {
        engine->GetServices().Get<platform::KeyInput>()->Press(key);
        StepFrames(1);
    };
    // Counts placements on any position by the common start of their log line. It stays at zero
    // for as long as no key gets through to the stage.
    auto placed = [&] { return timed.CountStartingWith("Imagem colocada em: "); };
    StepSeconds(1);
    ASSERT_TRUE(consent->SheetShowing());
    press(platform::Key::Digit1);
    EXPECT_EQ(placed(), 0) << "the form takes the key";
    press(platform::Key::F11);
    EXPECT_TRUE(engine->GetServices().Get<platform::KeyInput>()->WasPressed(platform::Key::F11))
        << "full screen belongs to the window, so the window still sees its key";
    consent->Answer(true);
    while (!network->CoverShowing()) StepFrames(1);
    press(platform::Key::Digit2);
    press(platform::Key::Space);
    EXPECT_EQ(placed(), 0) << "the ad takes the key";
    while (network->CoverShowing()) StepFrames(1);
    // The same key was pressed under the ad without effect. That it places an image now shows that
    // the zero before came from the ad and not from a key that does nothing.
    press(platform::Key::Digit2);
    EXPECT_EQ(placed(), 1) << "the stage has its keys again";
}

TEST_F(AdsSceneTest, PaletteStaysClearOfTheBannerAndTheStageStillTakesDrags) {
    Start(AnswerConsent);
    // Taken before the first step, when no banner has made the layout smaller. It is the baseline
    // both for the shrunken layout and for the return to the full one at the end.
    platform::ScreenRect fullPalette = RectOf("Palette Panel");
    StepSeconds(12);
    ASSERT_TRUE(Find(kBannerBackdropName).IsActiveInHierarchy());
    platform::ScreenRect backdrop = RectOf(kBannerBackdropName);
    platform::ScreenRect palette = RectOf("Palette Panel");
    EXPECT_LE(palette.Bottom(), backdrop.y + 0.5f)
        << "palette bottom " << palette.Bottom() << ", banner top " << backdrop.y;
    EXPECT_LT(fullPalette.Bottom(), 961) << "without the banner the layout uses the whole screen";
    // The full layout has to reach below the banner's top edge. Otherwise the palette would be
    // clear of the banner without moving, and the first check would prove nothing.
    EXPECT_GT(fullPalette.Bottom(), backdrop.y);
    EXPECT_GE(RectOf("Stage Area").y, 0) << "nothing leaves the top of the screen";
    EXPECT_LE(RectOf(kRibbonName).Right(), 0)
        << "the closed ribbon stays off the screen in the smaller layout";

    Drag(1, 0);
    StepSeconds(0.5);
    EXPECT_EQ(timed.Count("Imagem colocada em: Position 1"), 1)
        << "the moved stage takes drops where it is drawn";

    ZorvikManager::Instance->HideBanner();
    StepFrames(1);
    // Compared exactly, without a tolerance: hiding the banner has to restore the very same
    // layout, not one that is nearly as large.
    EXPECT_EQ(RectOf("Palette Panel").Bottom(), fullPalette.Bottom()) << "the whole screen again";
}

// The banner is a phone's banner under the stage column at every screen shape: 320 x 50 in proportion, as
// wide as the column and centred under it, the column above it filling the rest of the height; without a
// banner on the screen (hidden, or never filled) the column has the whole height.
TEST_F(AdsSceneTest, BannerKeepsPhoneProportionsUnderTheStageColumnAndTakesRoomOnlyWhileShown) {
    struct Shape {
        int width, height;
    };
    // The two portrait sizes have exactly the column's 9:16 proportion, so a banner forces the
    // column to become narrower there. The other three are wider than the column, which leaves
    // bars at its sides.
    const Shape shapes[] = {{540, 960}, {1366, 768}, {1920, 1080}, {900, 600}, {360, 640}};
    auto checkShapes = [&](bool bannerExpected, const std::string& tag) {
        auto& screen = *engine->GetServices().Get<platform::ScreenSize>();
        for (const Shape& shape : shapes) {
            std::string name = std::to_string(shape.width) + "x" + std::to_string(shape.height) + tag;
            SCOPED_TRACE(name);
            // The layout follows the ScreenSize service, so writing to it acts like resizing the
            // window. The frames after it let the canvases settle before anything is measured.
            screen = {shape.width, shape.height};
            StepFrames(2);
            const float w = static_cast<float>(shape.width), h = static_cast<float>(shape.height);
            platform::ScreenRect column = RectOf("Stage Area");
            platform::ScreenRect palette = RectOf("Palette Panel");
            EXPECT_NEAR(column.width / column.height, 1080.0 / 1920.0, 0.002);
            EXPECT_NEAR(column.Center().x, w / 2, 1) << "the column is centred";
            EXPECT_GE(column.y, -0.5f);
            for (const char* other : {"Shell Area", "Ads Panel Canvas Area"}) {
                platform::ScreenRect same = RectOf(other);
                EXPECT_NEAR(same.y, column.y, 0.5) << other;
                EXPECT_NEAR(same.height, column.height, 0.5) << other;
            }
            // Looked up without Find, because the banner object may not exist at all. The
            // assertion on bannerUp further down also guards the dereference in the banner branch.
            auto* bannerObject = engine->FindByName("Test Banner");
            bool bannerUp = bannerObject && bannerObject->IsActiveInHierarchy();
            ASSERT_EQ(bannerUp, bannerExpected);
            platform::ScreenRect backdrop = RectOf(kBannerBackdropName);
            if (!bannerExpected) {
                // The column is as high as the screen unless the width limits it. At 900 x 600 the
                // width would allow 1600, so the height of 600 decides; at 540 x 960 both give
                // 960.
                EXPECT_NEAR(column.height, std::min(h, w * 1920 / 1080), 1) << "the whole height, no band";
                // The backdrop may stay active when no banner has filled it. What matters then is
                // that its rectangle has no area, so no band shows at the bottom.
                if (Find(kBannerBackdropName).IsActiveInHierarchy()) {
                    EXPECT_EQ(backdrop.width * backdrop.height, 0) << "the backdrop covers nothing";
                }
            } else {
                platform::ScreenRect banner = RectOf(*bannerObject);
                EXPECT_NEAR(banner.width / banner.height, 320.0 / 50.0, 0.1)
                    << banner.width << " x " << banner.height;
                EXPECT_NEAR(banner.width, column.width, 1) << "as wide as the column";
                EXPECT_NEAR(banner.Center().x, column.Center().x, 1) << "centred under it";
                EXPECT_NEAR(banner.Bottom(), h, 0.5) << "at the bottom";
                EXPECT_LE(palette.Bottom(), banner.y + 0.5f) << "nothing of the stage under the banner";
                EXPECT_LE(column.Bottom(), banner.y + 0.5f);
                // With a banner the column gives up just the banner's height. At 540 x 960 a
                // column w wide is w * 1920 / 1080 high and its banner w * 50 / 320, which
                // together make 960 at a width of about 496: roughly 882 for the column and 78 for
                // the banner.
                EXPECT_NEAR(column.height + banner.height, h, 1) << "column and banner fill the height";
                EXPECT_NEAR(backdrop.y, banner.y, 1);
                EXPECT_NEAR(backdrop.height, banner.height, 1);
            }
            Shot("layout_" + name + ".png");
        }
        // Goes back to the default size, so that the second round, after the banner is hidden,
        // begins from the same layout as the first.
        screen = {540, 960};
        StepFrames(2);
    };
    Start(AnswerConsent);
    StepSeconds(12);
    ASSERT_TRUE(Find(kBannerBackdropName).IsActiveInHierarchy());
    checkShapes(true, "_banner");
    ZorvikManager::Instance->HideBanner();
    checkShapes(false, "_no_banner");
}

TEST_F(AdsSceneTest, BannerThatNeverFillsLeavesTheWholeHeightToTheStage) {
    Start([](nlohmann::json& config) {
        AnswerConsent(config);
        config["testAds"]["fill"]["banner"] = false;
    });
    StepSeconds(12);
    ASSERT_TRUE(Find(kBannerBackdropName).IsActiveSelf()) << "shown with the request, as the manager does";
    EXPECT_EQ(timed.CountStartingWith("Banner view failed to load an ad with error : "), 2);
    EXPECT_NEAR(RectOf("Stage Area").height, 960, 1);
    // The palette's lower edge is expected at 1700 + 200 of the column's 1920 units. With the
    // column 960 pixels high that is 850 + 100, so 950 pixels below the top of the stage.
    EXPECT_NEAR(RectOf("Palette Panel").Bottom(),
                RectOf("Stage Area").y + 1700.0f / 1920 * 960 + 200.0f / 1920 * 960, 1);
    platform::ScreenRect backdrop = RectOf(kBannerBackdropName);
    EXPECT_EQ(backdrop.width * backdrop.height, 0) << "no empty band at the bottom";
}

TEST_F(AdsSceneTest, DebugPanelResetsConsentAndTheFormComesBack) {
    Start([](nlohmann::json& config) {
        AnswerConsent(config);
        config["scene"]["SHOWFPS"] = true;
    });
    StepSeconds(12);
    ASSERT_EQ(consent->Choice(), std::optional<bool>(true));
    // The stored answer has to be there first; otherwise its absence after the reset would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(dataDir.File("run") + "/consent.json"));
    TapOn("fpsQuality");
    ASSERT_TRUE(Find("DebugPanel").IsActiveSelf());
    platform::ScreenRect panel = RectOf("DebugPanel");
    platform::ScreenRect reset = RectOf(kResetConsentName);
    EXPECT_GE(reset.y, panel.y);
    EXPECT_LE(reset.Bottom(), panel.Bottom());
    EXPECT_GE(reset.y, RectOf("ResetPreferences").Bottom()) << "below the panel's own control";
    Shot("debug_panel.png");
    TapOn(kResetConsentName);
    // The reset shows in three steps: after two frames the choice and its file are gone, half a
    // second later the new start has the form up, and two seconds after that the headless answer
    // has been given again. Waiting longer here would miss the moment without a choice.
    StepFrames(2);
    EXPECT_FALSE(consent->Choice().has_value());
    EXPECT_FALSE(std::filesystem::exists(dataDir.File("run") + "/consent.json"));
    StepSeconds(0.5);
    EXPECT_TRUE(consent->SheetShowing()) << "the scene started again and asks again";
    StepSeconds(2);
    EXPECT_EQ(consent->Choice(), std::optional<bool>(true)) << "answered again, as this run answers";
}

// The toast on the screen now ("" when none).
std::string ToastText() {
    // No message object and a message object without children both count as no toast, so callers
    // can compare with an empty string at any time.
    if (!PopMessage::Instance) return "";
    auto& popups = PopMessage::Instance->Object().GetTransform();
    if (popups.ChildCount() == 0) return "";
    // The last child is the newest toast, and its text sits somewhere below it, not on the popup
    // object itself.
    return popups.Child(popups.ChildCount() - 1)->GetComponentInChildren<platform::UiText>()->text;
}

// "Support us" while no rewarded ad can be shown: drawn as unavailable, and a tap says why and asks for no
// ad.
TEST_F(AdsSceneTest, SupportUsWithoutAReadyAdLooksUnavailableAndATapSaysWhy) {
    struct Row {
        const char* name;
        Edit edit;
        const char* says;
    };
    // Each row takes rewarded ads away in a different way and names the toast that has to explain
    // it. The middle row still consents, so the missing fill is what makes the difference there.
    const Row rows[] = {
        {"consent refused", [](nlohmann::json& c) { c["consent"]["headlessAnswer"] = "refuse"; },
         kAdsRefusedText},
        {"no rewarded fill",
         [](nlohmann::json& c) {
             AnswerConsent(c);
             c["testAds"]["fill"]["rewarded"] = false;
         },
         kNoRewardedAdText},
        {"ads switched off", [](nlohmann::json& c) { c["scene"]["disableAllAds"] = true; },
         kAdsSwitchedOffText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        // The data folder outlives ResetEngine, and with it the stored answer. Left in place, the
        // answer of an earlier row would already be in force and this row's own setting would not
        // be asked for.
        std::filesystem::remove(dataDir.File("run") + "/consent.json");  // the answer each row gives
        Start(row.edit);
        StepSeconds(12);
        ASSERT_FALSE(network->CoverShowing());
        TapOn(kSettingsButtonName);
        auto& plate = *Find(kSupportUsName).GetComponent<platform::UiImage>();
        EXPECT_LT(plate.color.g, 0.45f) << "grey, not the green of a ready ad";
        size_t shows = network->Shows().size();
        // 17 is a marker value. Asking for a rewarded show would change the manager's timer, so
        // finding 17 afterwards shows that the tap ended at the toast.
        ZorvikManager::Instance->timer = 17;
        TapOn(kSupportUsName);
        EXPECT_EQ(ToastText(), row.says);
        EXPECT_EQ(network->Shows().size(), shows);
        EXPECT_EQ(ZorvikManager::Instance->timer, 17) << "no rewarded show was asked for";
    }

    // The counterpart to the rows above: with consent and a loaded ad the same button is green,
    // opens the ad and shows no toast. The two colour limits, 0.45 and 0.55, leave a gap so that
    // the states cannot be confused.
    ResetEngine();
    std::filesystem::remove(dataDir.File("run") + "/consent.json");
    Start(AnswerConsent);
    StepSeconds(12);
    TapOn(kSettingsButtonName);
    EXPECT_GT(Find(kSupportUsName).GetComponent<platform::UiImage>()->color.g, 0.55f) << "ready: green";
    TapOn(kSupportUsName);
    EXPECT_TRUE(network->CoverShowing());
    EXPECT_EQ(ToastText(), "");
}

TEST_F(AdsSceneTest, ATapOnTheTestBannerSaysTestAdClicked) {
    Start(AnswerConsent);
    StepSeconds(12);
    ASSERT_TRUE(Find("Test Banner").IsActiveInHierarchy());
    // Checked before the tap, so the text found afterwards has to come from the tap itself.
    EXPECT_EQ(ToastText(), "");
    TapOn("Test Banner");
    EXPECT_EQ(ToastText(), kTestAdClickedText);
}

// Without the launcher the display's own opener is tried; when it cannot open the page either, a toast names
// the address.
TEST_F(AdsSceneTest, ALinkWithoutTheLauncherFallsBackAndNamesTheAddressWhenNothingOpensIt) {
    for (bool fallbackOpens : {true, false}) {
        SCOPED_TRACE(fallbackOpens ? "the fallback opens it" : "nothing opens it");
        ResetEngine();
        timed.lines.clear();
        Start([](nlohmann::json& c) {
            AnswerConsent(c);
            c["launcher"] = "no-such-launcher-for-cat-stage";
        });
        std::vector<std::string> tried;
        // Set after Start, because the service belongs to the engine just built. It records the
        // address it is given and reports success or failure as the row demands, so no real
        // browser is involved.
        engine->GetServices().Get<platform::AppServices>()->fallbackOpener = [&](const std::string& address) {
            tried.push_back(address);
            return fallbackOpens;
        };
        StepSeconds(12);
        TapOn(kSettingsButtonName);
        TapOn("Instagram");
        // One entry means that the fallback was asked exactly once and with the unchanged address,
        // whether it succeeded or not.
        EXPECT_EQ(tried, std::vector<std::string>{"https://www.instagram.com/zorvikon"});
        EXPECT_TRUE(timed.Has("Cannot open \"https://www.instagram.com/zorvikon\": the launcher"));
        EXPECT_EQ(ToastText(),
                  fallbackOpens ? "" : "No browser could open https://www.instagram.com/zorvikon");
    }
}

// Privacy choices in the settings panel: the consent form again with the answer in force marked, and a new
// answer that applies at once. A refusal ends every ad request and takes the banner's room away while the
// stage and the cadence go on as they do without ads; a consent brings the ads back.
TEST_F(AdsSceneTest, PrivacyChoicesMarkTheAnswerAndApplyANewOneAtOnce) {
    Start(AnswerConsent);
    StepSeconds(12);
    ASSERT_TRUE(Find("Test Banner").IsActiveInHierarchy());
    ASSERT_TRUE(ZorvikManager::Instance->HasVideo());
    // Goes the whole way a player would: settings, privacy choices, a look at the marked answer, a
    // tap on the new one, and out of the settings again. It therefore has to begin with no panel
    // open, and it leaves none open for the next call.
    auto choose = [&](const char* button, const char* marked, const char* line) {
        TapOn(kSettingsButtonName);
        TapOn(kPrivacyChoicesName);
        StepFrames(1);
        ASSERT_TRUE(consent->SheetShowing());
        EXPECT_NE(engine->FindByName(marked), nullptr) << "the answer in force is ringed";
        EXPECT_EQ(Child("Consent Form", "Panel/Current Choice").GetComponent<platform::UiText>()->text, line);
        Shot(std::string("privacy_choices_") + marked + ".png");
        Tap(RectOf(Child("Consent Form", std::string("Panel/").append(button).c_str())).Center());
        StepFrames(2);
        EXPECT_FALSE(consent->SheetShowing());
        PressEscape();  // the settings panel
    };
    choose("Do Not Consent", "Consent Ring", "Your current choice: Consent");
    EXPECT_EQ(consent->Choice(), std::optional<bool>(false));
    EXPECT_EQ(engine->FindByName("Test Banner"), nullptr) << "the banner is gone";
    EXPECT_NEAR(RectOf("Stage Area").height, 960, 1) << "and its room with it";
    EXPECT_FALSE(ZorvikManager::Instance->HasVideo());
    // Load counts at the moment of refusal, indexed by the format's enum value. They are compared
    // after the long run to show that no request was added, and the interstitial count once more
    // after consent returns to show that requests have resumed.
    std::array<int, 3> loads{};
    for (auto format :
         {platform::AdFormat::Banner, platform::AdFormat::Interstitial, platform::AdFormat::Rewarded})
        loads[static_cast<size_t>(format)] = network->LoadsRequested(format);
    size_t shows = network->Shows().size();
    int calls = timed.Count("CALL INTERSTITIAL");
    StepSeconds(130);  // two cadence windows with their pre-loads
    for (auto format :
         {platform::AdFormat::Banner, platform::AdFormat::Interstitial, platform::AdFormat::Rewarded})
        EXPECT_EQ(network->LoadsRequested(format), loads[static_cast<size_t>(format)])
            << "no ad is asked for";
    EXPECT_EQ(network->Shows().size(), shows);
    // One call every ten seconds gives 13 in 130 s. The stage goes on asking after a refusal; what
    // has stopped is the loading and showing behind those calls.
    EXPECT_EQ(timed.Count("CALL INTERSTITIAL"), calls + 13) << "the stage asks as it does without ads";
    Drag(0, 1);
    EXPECT_EQ(timed.Count("Imagem colocada em: Position 2"), 1) << "the stage plays on";

    choose("Consent", "Do Not Consent Ring", "Your current choice: Do not consent");
    EXPECT_EQ(consent->Choice(), std::optional<bool>(true));
    // The network needs some time after the new consent before the banner and the rewarded video
    // are loaded, so the checks wait for it here.
    StepSeconds(4);
    EXPECT_TRUE(Find("Test Banner").IsActiveInHierarchy()) << "the banner is back";
    EXPECT_TRUE(ZorvikManager::Instance->HasVideo());
    EXPECT_GT(network->LoadsRequested(platform::AdFormat::Interstitial),
              loads[static_cast<size_t>(platform::AdFormat::Interstitial)]);
}

// Refused at the first start, the network never started; consenting from the privacy choices starts it.
TEST_F(AdsSceneTest, ConsentGivenLaterFromThePrivacyChoicesStartsTheAds) {
    Start([](nlohmann::json& config) { config["consent"]["headlessAnswer"] = "refuse"; });
    StepSeconds(12);
    ASSERT_FALSE(network->IsStarted());
    // No start of the network may have been logged before the consent. The count of exactly one
    // further down then belongs to the answer given in the form and shows that it was not started
    // twice.
    EXPECT_EQ(timed.Count("Initializing Admob..."), 0);
    TapOn(kSettingsButtonName);
    TapOn(kPrivacyChoicesName);
    StepFrames(1);
    // Makes sure that the refusal is the answer in force and marked as such before it is changed.
    ASSERT_NE(engine->FindByName("Do Not Consent Ring"), nullptr);
    Tap(RectOf(Child("Consent Form", "Panel/Consent")).Center());
    StepSeconds(4);
    EXPECT_EQ(timed.Count("Initializing Admob..."), 1);
    EXPECT_TRUE(network->IsStarted());
    EXPECT_TRUE(ZorvikManager::Instance->HasVideo());
    EXPECT_TRUE(Find("Test Banner").IsActiveInHierarchy());
}

// The policy shipped with the game in a panel that scrolls to its end, its online address below; it opens
// from the settings panel and, above the form, from the consent form's link.
TEST_F(AdsSceneTest, PrivacyPolicyIsShownInAScrollingPanelFromSettingsAndFromTheConsentForm) {
    Start([](nlohmann::json&) {});  // the form stays open
    StepSeconds(1.5);
    ASSERT_TRUE(consent->SheetShowing());
    TapOn("Privacy Link");
    ASSERT_TRUE(Find(kPrivacyPolicyPanelName).IsActiveSelf());
    Shot("privacy_policy_over_consent.png");
    // The panel takes the press now: its close control, not the form under it.
    TapOn("Privacy Policy Area");
    // The tap above landed in the middle of the policy panel. If it had fallen through to the
    // form, the form could have been answered and closed.
    EXPECT_TRUE(consent->SheetShowing());
    Tap(RectOf(Child(kPrivacyPolicyPanelName, "Privacy Policy Area/Card/Close")).Center());
    EXPECT_FALSE(Find(kPrivacyPolicyPanelName).IsActiveSelf());
    ASSERT_TRUE(consent->SheetShowing()) << "the form is still there to answer";
    consent->Answer(true);
    StepSeconds(12);

    TapOn(kSettingsButtonName);
    TapOn(kPrivacyPolicyButtonName);
    ASSERT_TRUE(Find(kPrivacyPolicyPanelName).IsActiveSelf());
    StepFrames(1);
    auto& text = Find(kPrivacyPolicyTextName);
    EXPECT_NE(text.GetComponent<platform::UiText>()->text.find("Privacy choices"), std::string::npos)
        << "the shipped text";
    platform::ScreenRect view = RectOf(kPrivacyPolicyViewName);
    platform::ScreenRect top = RectOf(text);
    EXPECT_NEAR(top.y, view.y, 1);
    // The scrolling checks below mean something only if the text is much longer than its view. A
    // text that fitted would have nowhere to go.
    EXPECT_GT(top.height, 2 * view.height) << "longer than its view: it scrolls";
    auto& scroll = *Find(kPrivacyPolicyViewName).GetComponent<platform::UiScrollView>();
    scroll.Wheel(3);
    StepFrames(1);
    // Each notch moves the text by 90 units of a view that is 1220 units high, and the factor
    // view.height / 1220 turns units into pixels. Three notches are 270 units, so with a view 610
    // pixels high the text would move up by 135 pixels.
    EXPECT_NEAR(RectOf(text).y, view.y - 3 * 90 * view.height / 1220, 1) << "three notches down";
    // Far more notches than the text is long. Scrolling has to stop with the last line at the
    // lower edge of the view and not run on into empty space.
    scroll.Wheel(1000);
    StepFrames(1);
    EXPECT_NEAR(RectOf(text).Bottom(), view.Bottom(), 2) << "the end of the text at the end of the view";
    Shot("privacy_policy_end.png");
    EXPECT_LE(RectOf("Online Address").Bottom(),
              RectOf(Child(kPrivacyPolicyPanelName, "Privacy Policy Area/Card")).Bottom());
    EXPECT_GE(RectOf("Online Address").y, view.Bottom()) << "the address below the text";
    EXPECT_EQ(Child("Online Address", "Label").GetComponent<platform::UiText>()->text,
              "https://zorvikon.example/privacy");
    PressEscape();
    EXPECT_FALSE(Find(kPrivacyPolicyPanelName).IsActiveSelf());
    EXPECT_TRUE(Find(kSettingsPanelName).IsActiveSelf()) << "one press closes one thing";
    // The text was left scrolled to its end when the panel closed. Opening it again has to put it
    // back to the top, or the reader would start at the last line.
    TapOn(kPrivacyPolicyButtonName);
    StepFrames(1);
    EXPECT_NEAR(RectOf(text).y, view.y, 1) << "opened again from its top";
}

// Pictures of every ad screen; each is checked for what must be on it and kept for a look with
// CATSTAGE_KEEP_SCREENSHOTS=<folder>.
class AdsPicturesTest : public AdsSceneTest {
  protected:
    // The mean colour of a screen rectangle of a PNG, 0..255 per channel.
    static std::array<double, 3> MeanColour(const std::string& path, const platform::ScreenRect& rect) {
        // Starts from zeros, and that is also what a picture that cannot be read returns, along
        // with a recorded failure.
        std::array<double, 3> mean{0, 0, 0};
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) {
            ADD_FAILURE() << "cannot read " << path;
            return mean;
        }
        // RGBA32 puts the bytes in memory in the order red, green, blue, alpha on either byte
        // order, so p[0] to p[2] are the channels the tests name. The loaded surface is no longer
        // needed after the conversion and is freed at once; the converted one is freed after the
        // loop.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        int count = 0;
        // The rectangle is clipped to the picture, since parts of an object may lie outside the
        // screen and reading there would leave the pixel buffer.
        for (int y = std::max(0, static_cast<int>(rect.y));
             y < std::min(rgba->h, static_cast<int>(rect.Bottom())); ++y)
            for (int x = std::max(0, static_cast<int>(rect.x));
                 x < std::min(rgba->w, static_cast<int>(rect.Right())); ++x) {
                // Rows are pitch bytes apart, which may be more than four bytes per pixel times
                // the width, so the offset has to use pitch.
                auto* p = static_cast<Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
                for (int c = 0; c < 3; ++c) mean[static_cast<size_t>(c)] += p[c];
                ++count;
            }
        SDL_FreeSurface(rgba);
        // A rectangle entirely outside the picture has no pixels. Dividing by at least one then
        // gives zeros instead of a division by zero.
        for (double& m : mean) m /= std::max(1, count);
        return mean;
    }
};

TEST_F(AdsPicturesTest, ConsentFormOverTheLoadingScreen) {
    Start([](nlohmann::json&) {});
    StepSeconds(1.5);
    ASSERT_TRUE(consent->SheetShowing());
    std::string path = Shot("consent_form.png");
    auto panel = MeanColour(path, RectOf(Child("Consent Form", "Panel")));
    EXPECT_GT(panel[0], 200) << "the form's light card";
    auto consentButton = MeanColour(path, RectOf(Child("Consent Form", "Panel/Consent")));
    EXPECT_GT(consentButton[1], consentButton[0]) << "the green Consent button";
}

// Follows one run through its screens in the order a player meets them. The waits build on one
// another: a changed step early on moves the moment at which each later picture is taken.
TEST_F(AdsPicturesTest, LoadingScreenOverlayInterstitialStageWithBannerSettingsRibbonAndRewarded) {
    Start(AnswerConsent);
    StepSeconds(2.5);
    ASSERT_TRUE(Find(kLoadingCanvasName).IsActiveSelf());
    std::string loading = Shot("loading_screen.png");
    EXPECT_GT(MeanColour(loading, RectOf("Loading Bar"))[0], 20) << "the bar has begun to fill";

    StepSeconds(3);  // 5.5 s: the overlay is up
    ASSERT_TRUE(Find(kAdLoadOverlayName).IsActiveInHierarchy());
    std::string overlay = Shot("adload_overlay.png");
    EXPECT_GT(MeanColour(overlay, RectOf(Child(kAdLoadOverlayName, "ADLOAD Area/Plate")))[2], 30);

    StepSeconds(0.5);  // 6 s: the interstitial
    // Game time stands at 6 s while the ad is up, so waiting for the ad to draw itself has to use
    // the unscaled clock.
    StepUnscaled(1);
    ASSERT_TRUE(network->CoverShowing());
    std::string interstitial = Shot("test_interstitial.png");
    auto card = MeanColour(interstitial, RectOf(Child("Test Interstitial", "Ad Card")));
    EXPECT_GT(card[1], 100) << "the sea-green card of a made-up game";
    EXPECT_LT(card[0], 80);
    EXPECT_NE(engine->FindByName("Test Ad Label"), nullptr);

    // First the ad is outlasted on the unscaled clock, and then the game clock runs on from about
    // 6 s to beyond 10 s. In one go on game time the wait would not be clear, because that clock
    // does not move under the ad.
    StepUnscaled(5);
    StepSeconds(5);  // past 10 s: the stage and its banner
    ASSERT_FALSE(network->CoverShowing());
    ASSERT_FALSE(Find(kLoadingCanvasName).IsActiveSelf());
    std::string stage = Shot("stage_with_banner.png");
    auto banner = MeanColour(stage, RectOf("Test Banner"));
    EXPECT_GT(banner[0], 150) << "the light test banner at the bottom";

    TapOn(kSettingsButtonName);
    std::string settings = Shot("settings_panel.png");
    EXPECT_TRUE(Find(kSettingsPanelName).IsActiveSelf());
    EXPECT_GT(MeanColour(settings, RectOf("Support Us"))[1], 100);

    TapOn("Support Us");
    StepUnscaled(1.5);
    ASSERT_TRUE(network->CoverShowing());
    std::string rewarded = Shot("rewarded_countdown.png");
    // The same text object is kept across the countdown, so the later check sees its text change
    // instead of looking up another object.
    auto& countdown = Child("Test Rewarded", "Ad Card/Countdown");
    EXPECT_EQ(countdown.GetComponent<platform::UiText>()->text, "You can close this ad in 3 s")
        << "a rewarded ad promises nothing";
    EXPECT_GT(MeanColour(rewarded, RectOf(Child("Test Rewarded", "Ad Card")))[2], 120) << "the purple card";
    EXPECT_FALSE(Child("Test Rewarded", "Close").IsActiveSelf()) << "no close control during the countdown";
    // Together with the 1.5 s above this makes 4.5 s since the ad was opened, past the end of the
    // countdown.
    StepUnscaled(3);
    EXPECT_EQ(countdown.GetComponent<platform::UiText>()->text, "Thanks for watching!");
    Shot("rewarded_thanks.png");
    PressEscape();
    PressEscape();  // and the settings panel
    ASSERT_FALSE(network->CoverShowing());

    TapOn(kMoreGamesButtonName);
    StepSeconds(1);
    ASSERT_TRUE(ZorvikManager::Instance->open);
    std::string ribbon = Shot("open_ribbon.png");
    platform::ScreenRect ribbonRect = RectOf(kRibbonName);
    EXPECT_GE(ribbonRect.x, 0) << "slid in";
    EXPECT_GT(MeanColour(ribbon, ribbonRect)[2], 40);
}

// The widest difference of any pixel of a screen rectangle of a PNG from the rectangle's first pixel.
int WidestDeparture(const std::string& path, const platform::ScreenRect& rect) {
    // Returns -1 for a picture that cannot be read. A caller's upper limit would accept that
    // value, but the failure recorded below still fails the test.
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        ADD_FAILURE() << "cannot read " << path;
        return -1;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    auto at = [&](int x, int y) { return static_cast<Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4; };
    int x0 = std::max(0, static_cast<int>(rect.x)), y0 = std::max(0, static_cast<int>(rect.y));
    int x1 = std::min(rgba->w, static_cast<int>(rect.Right())),
        y1 = std::min(rgba->h, static_cast<int>(rect.Bottom()));
    int widest = 0;
    // The reference is the rectangle's own first pixel and not a fixed colour, so the result
    // measures how plain the area is, whatever its colour. The pixel is read before any loop
    // check, so the rectangle has to begin inside the picture.
    const Uint8* first = at(x0, y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) widest = std::max(widest, std::abs(at(x, y)[c] - first[c]));
    SDL_FreeSurface(rgba);
    return widest;
}

// On a wide full screen the bars beside the stage stay empty while a drop's sparkles fly: they are drawn only
// on the stage.
TEST_F(AdsPicturesTest, DropSparklesStayOnTheStageBesideAWideScreen) {
    Start([](nlohmann::json& config) {
        config["scene"]["disableAllAds"] = true;
        config["scene"]["enableLoadingScreen"] = false;
    });
    *engine->GetServices().Get<platform::ScreenSize>() = {1920, 1080};
    StepSeconds(1.5);  // the fade from black is over
    platform::ScreenRect column = RectOf("Stage Area");
    // Without a banner the column is 1080 * 1080 / 1920 = 607.5 pixels wide on this screen and
    // starts at about 656, which leaves plenty of bar for stray sparkles to show in.
    ASSERT_GT(column.x, 300) << "bars beside the column";
    Drag(0, 0);
    // The frame whose sparkles reach furthest beyond the column's left edge.
    float furthest = column.x;
    std::string shot;
    for (int frame = 0; frame < 64; ++frame) {
        StepFrames(1);
        float left = column.x;
        // Takes the leftmost edge of the active sparkles from their layout rectangles. These are
        // not cut off at the stage, so they tell how far the burst would reach if it were drawn in
        // full.
        for (auto* object : engine->FindAll<platform::UiImage>())
            if (object->Object().name == "Sparkle" && object->Object().IsActiveInHierarchy())
                left = std::min(left, RectOf(object->Object()).x);
        // A new picture is taken only when the burst has moved out by more than a pixel. Each one
        // overwrites the last under the same name, so the file ends up showing the widest moment.
        if (left < furthest - 1) {
            furthest = left;
            shot = Shot("drop_sparkles_1920x1080.png");
        }
    }
    ASSERT_FALSE(shot.empty()) << "the burst reaches beyond the column, so the test can see it";
    EXPECT_LT(furthest, column.x - 20);
    // The rectangle ends one pixel short of the column, so that the column's own edge is not
    // counted. A difference of two colour levels out of 255 is tolerated.
    EXPECT_LE(WidestDeparture(shot, {0, 0, column.x - 1, 1080}), 2) << "the bar beside the stage stays plain";
}

// Every text on every screen of the scene, at the smallest window and at the default size: drawn at the
// size the renderer draws it, it lies inside its own rectangle and inside the plate behind it (the nearest
// object above it with a visible image) with room on both sides.
class SceneTextsTest : public AdsSceneTest {
  protected:
    struct Misfit {
        std::string where;
    };

    // An image counts as a plate when it is enabled and has a sprite, or when its plain colour is
    // more than faintly opaque. A nearly transparent rectangle, such as one that merely catches
    // presses, is passed over in the search for what stands behind a text.
    static bool Visible(const platform::UiImage& image) {
        return image.IsEnabled() && (!image.sprite.empty() || image.color.a > 0.3f);
    }

    // Checks the texts showing now; `screen` names the moment in failure messages.
    void CheckTexts(const std::string& screen) {
        auto* measure = engine->GetServices().Get<platform::TextMeasure>();
        ASSERT_NE(measure, nullptr);
        const auto* size = engine->GetServices().Get<platform::ScreenSize>();
        platform::ScreenRect whole{0, 0, static_cast<float>(size->widthPixels),
                                   static_cast<float>(size->heightPixels)};
        int checked = 0;
        for (auto* text : engine->FindAll<platform::UiText>()) {
            auto& object = text->Object();
            // Leaves out texts that draw nothing, since their rectangles may be stale or too small
            // without anyone seeing it.
            if (!object.IsActiveInHierarchy() || !text->IsEnabled() || text->text.empty() ||
                text->color.a <= 0)
                continue;
            auto* canvas = platform::FindCanvas(object);
            platform::UiFrame frame;
            if (!canvas || !platform::ResolveFrame(object, canvas->Camera(), frame)) continue;
            platform::ScreenRect rect = RectOf(object);
            // Off the screen or shrunk away (the closed ribbon): nothing is drawn.
            if (rect.width < 1 || rect.height < 1 || !rect.Overlaps(whole)) continue;
            // Turns the text's own units into screen pixels. At a factor of 0.5, a font size of 40
            // is measured at 20 pixels; the absolute value keeps a mirrored object from giving a
            // negative size.
            float toPixels = std::fabs(frame.scale.y) * canvas->Camera().pixelsPerUnit;
            int pixelSize = std::max(1, static_cast<int>(std::lround(text->fontSize * toPixels)));
            // An outline that exists is at least one pixel wide however small the screen, so it is
            // never rounded away.
            int outline = text->outlineWidth > 0
                              ? std::max(1, static_cast<int>(std::lround(text->outlineWidth * toPixels)))
                              : 0;
            // A wrapping text is broken at the width of its rectangle; 0 asks for a single
            // unbroken line.
            int wrap = text->wrap ? std::max(1, static_cast<int>(rect.width)) : 0;
            platform::Vec2 drawn = measure->Pixels(text->text, text->bold, pixelSize, 0, wrap);
            // The outline stands out on both sides of the letters, hence twice its width.
            drawn.x += 2.0f * outline;
            // Rebuilds where the drawn text begins from its alignment. A text 60 pixels wide,
            // centred in a rectangle of 100 that starts at x = 10, begins at 30. Downwards,
            // wrapped text starts at the top edge and a single line is centred.
            float left = text->align == platform::TextAlign::Left    ? rect.x
                         : text->align == platform::TextAlign::Right ? rect.Right() - drawn.x
                                                                     : rect.x + (rect.width - drawn.x) / 2;
            float top = text->wrap ? rect.y : rect.y + (rect.height - drawn.y) / 2;
            std::string where = screen + ": \"" + text->text + "\" (" + object.name + ")";
            ++checked;
            EXPECT_LE(drawn.x, rect.width + 1) << where << " is wider than its rectangle";
            if (text->wrap) {
                EXPECT_LE(drawn.y, rect.height + 1) << where << " runs below its rectangle";
            }

            // Climbs from the text's own object towards the root until it meets a visible image. A
            // text with no plate anywhere above it has been checked against its rectangle by now
            // and is done.
            const platform::SceneObject* holder = &object;
            while (holder) {
                auto* image = holder->GetComponent<platform::UiImage>();
                if (image && Visible(*image)) break;
                holder = holder->GetTransform().Parent();
            }
            if (!holder) continue;
            // A long text scrolled in a clipping view is seen only through the view: it must be as wide as
            // the view allows, and its height is the scroll's business.
            bool scrolled = false;
            for (auto* up = object.GetTransform().Parent(); up; up = up->GetTransform().Parent())
                if (auto* scroll = up->GetComponent<platform::UiScrollView>(); scroll && scroll->clipContent)
                    scrolled = text->wrap;
            platform::ScreenRect box = RectOf(*holder);
            // The room asked for at each side grows with the letters, a quarter of the font's
            // pixel size but not less than two pixels. A 20 pixel font needs 5 pixels left and
            // right.
            float pad = std::max(2.0f, 0.25f * static_cast<float>(pixelSize));
            EXPECT_GE(left - box.x, pad) << where << " touches the left of " << holder->name;
            EXPECT_GE(box.Right() - (left + drawn.x), pad)
                << where << " touches the right of " << holder->name;
            if (scrolled) continue;
            EXPECT_GE(top - box.y, -0.5f) << where << " above " << holder->name;
            EXPECT_LE(top + drawn.y, box.Bottom() + 0.5f) << where << " below " << holder->name;
        }
        // Guards against an empty pass: if no text was found showing, each check above would have
        // been skipped and the screen would seem fine.
        EXPECT_GT(checked, 0) << screen;
    }

    // Takes one run through the screens at the given size and checks the texts on each. The steps
    // depend on their order, since each screen is reached from the one before and some panels stay
    // open underneath for later use.
    void WalkEveryScreen(int width, int height) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // No headless answer is set, so the consent form waits and can be measured. The debug
        // panel is switched on because it is one of the screens to visit.
        Start([](nlohmann::json& config) { config["scene"]["SHOWFPS"] = true; });
        *engine->GetServices().Get<platform::ScreenSize>() = {width, height};
        StepSeconds(1.5);
        ASSERT_TRUE(consent->SheetShowing());
        CheckTexts(size + " consent form over the loading screen");
        Shot("texts_" + size + "_consent.png");
        consent->Answer(true);
        StepSeconds(4);  // 5.5 s: the overlay
        ASSERT_TRUE(Find(kAdLoadOverlayName).IsActiveInHierarchy());
        CheckTexts(size + " ad-loading overlay");
        StepSeconds(0.5);
        StepUnscaled(1);
        ASSERT_TRUE(network->CoverShowing());
        CheckTexts(size + " interstitial");
        Shot("texts_" + size + "_interstitial.png");
        while (network->CoverShowing()) StepFrames(1);
        StepSeconds(5);
        ASSERT_FALSE(Find(kLoadingCanvasName).IsActiveSelf());
        CheckTexts(size + " stage with banner");
        for (const char* toast :
             {"NO INTERNET AVAILABLE", "Put a cat on stage to save its mix",
              "Mix saved to ~/Music/\u2026/mix-20260101-120000.wav", "Could not save the mix"}) {
            PopMessage::Instance->Show(toast);
            StepFrames(2);
            CheckTexts(size + " toast");
            Shot("texts_" + size + "_toast.png");
            // Long enough for the toast to go away, so that the next one is measured by itself.
            StepSeconds(2.1);
        }
        TapOn("fpsQuality");
        ASSERT_TRUE(Find("DebugPanel").IsActiveSelf());
        CheckTexts(size + " debug panel");
        TapOn("fpsQuality");
        TapOn(kSettingsButtonName);
        ASSERT_TRUE(Find(kSettingsPanelName).IsActiveSelf());
        CheckTexts(size + " settings panel");
        Shot("texts_" + size + "_settings.png");
        TapOn(kPrivacyPolicyButtonName);
        StepFrames(1);
        CheckTexts(size + " privacy policy");
        Shot("texts_" + size + "_privacy_policy.png");
        // Closes the policy and leaves the settings panel open, which is where the next button is.
        // The settings also stay open behind the consent form and the rewarded ad that follow.
        PressEscape();
        TapOn(kPrivacyChoicesName);
        StepFrames(1);
        ASSERT_TRUE(consent->SheetShowing());
        CheckTexts(size + " privacy choices");
        consent->Answer(true);
        StepFrames(2);
        TapOn("Support Us");
        StepUnscaled(1);
        ASSERT_TRUE(network->CoverShowing());
        CheckTexts(size + " rewarded ad counting down");
        StepUnscaled(4);
        CheckTexts(size + " rewarded ad after its reward");
        Shot("texts_" + size + "_rewarded.png");
        // The first press closes the rewarded ad and the second the settings panel, so the ribbon
        // opens over a bare stage.
        PressEscape();
        PressEscape();
        ASSERT_FALSE(network->CoverShowing());
        ZorvikManager::Instance->MoreGamesButtonSwitch();
        StepSeconds(1);
        CheckTexts(size + " ribbon");
        Shot("texts_" + size + "_ribbon.png");
    }
};

// Both full-screen ads on a 1366 x 768 screen in full screen: the card and its close control on the screen,
// the close control clear of the card, every text inside its box.
TEST_F(SceneTextsTest, FullScreenAdsFitALandscapeFullScreen) {
    Start(AnswerConsent);
    *engine->GetServices().Get<platform::ScreenSize>() = {1366, 768};
    const platform::ScreenRect screen{0, 0, 1366, 768};
    // Both formats have to meet the same layout rules. At 768 pixels of height, the card has to be
    // more than about 461 high, so a card that merely shrank to fit would fail.
    auto check = [&](const char* view, const std::string& name) {
        SCOPED_TRACE(name);
        platform::ScreenRect card = RectOf(Child(view, "Ad Card"));
        platform::ScreenRect close = RectOf(Child(view, "Close"));
        for (const platform::ScreenRect& rect : {card, close}) {
            EXPECT_GE(rect.x, 0);
            EXPECT_GE(rect.y, 0);
            EXPECT_LE(rect.Right(), screen.width);
            EXPECT_LE(rect.Bottom(), screen.height);
        }
        EXPECT_GT(card.height, 0.6f * screen.height) << "the card uses the height";
        EXPECT_FALSE(card.Overlaps(close)) << "the close control stands clear of the card";
        CheckTexts(name);
        Shot(name + ".png");
    };
    StepSeconds(6);
    StepUnscaled(1);
    ASSERT_TRUE(network->CoverShowing());
    check("Test Interstitial", "interstitial_1366x768_full_screen");
    while (network->CoverShowing()) StepFrames(1);
    StepSeconds(5);
    TapOn(kSettingsButtonName);
    TapOn(kSupportUsName);
    // The close control is hidden during a rewarded ad's countdown. The wait brings it out, so
    // that its place is checked in the state in which a player can use it.
    StepUnscaled(4.5);
    ASSERT_TRUE(network->CoverShowing());
    check("Test Rewarded", "rewarded_1366x768_full_screen");
}

// Here 1080 layout units share at most 360 pixels, so a 40 unit font comes to about 13 pixels.
// Rounding to whole pixels weighs most at this size, and a text that just fits elsewhere may spill
// over.
TEST_F(SceneTextsTest, EveryTextFitsItsBoxAtTheSmallestWindow) { WalkEveryScreen(360, 640); }

TEST_F(SceneTextsTest, EveryTextFitsItsBoxAtTheDefaultSize) { WalkEveryScreen(540, 960); }

}  // namespace
