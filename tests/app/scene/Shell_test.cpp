// The shell in the real scene "zorvikon": the fade from black, the toast above the scene's canvases, the
// frame-rate display and its debug panel, the reset, and the more-games button's network check.
#include "app/scene/Shell.h"

#include <gtest/gtest.h>

#include <utility>

#include "app/ConfigFile.h"
#include "app/StageQueries.h"
#include "app/scene/Ads.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/input/KeyInput.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/services/AppServices.h"
#include "platform/services/Preferences.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "shell/DebugManager.h"
#include "shell/FPSCounter.h"
#include "shell/PopMessage.h"
#include "shell/QualityManager.h"
#include "shell/ZorvikFader.h"
#include "shell/ZorvikManager.h"
#include "stage/StageFixture.h"
#include "support/Pictures.h"

namespace {

using Zorvikon::Framework::ZorvikManager;

// Options() copies showFps at the moment it is called, so a derived fixture has to set the flag
// before the stage is built from the options.
class ShellSceneTest : public testing_support::StageFixture {
  protected:
    AppOptions Options() override {
        AppOptions options = StageFixture::Options();
        options.showFps = showFps;
        return options;
    }
    platform::SceneObject* Find(const char* name) { return engine->FindByName(name); }
    void PressF3() {
        engine->GetServices().Get<platform::KeyInput>()->Press(platform::Key::F3);
        StepFrames(1);
    }
    bool showFps = false;
};

class ShellSceneWithFpsTest : public ShellSceneTest {
  protected:
    // googletest constructs the fixture before it calls SetUp, so the flag is already true when
    // set-up begins.
    ShellSceneWithFpsTest() { showFps = true; }
};

// Above every canvas of the scene but the toasts'; the layers that outlive it (the ad network's and the
// consent form's, which stand for a phone's native views) are not the scene's and stay above it.
TEST_F(ShellSceneTest, OpensFromBlackAboveEveryCanvasOfTheScene) {
    ASSERT_TRUE(ZorvikFader::Instance);
    auto& overlay = *ZorvikFader::Instance->fadeImage;
    // One frame has run by now, and a fade lasting one second has taken one step off an alpha of
    // 1. The tolerance absorbs float rounding.
    EXPECT_NEAR(overlay.color.a, 1 - kStepSeconds, 1e-6) << "after the first frame";
    EXPECT_EQ(overlay.color.r, 0.0f);
    platform::Canvas* faderCanvas = platform::FindCanvas(overlay.Object());
    int sceneCanvases = 0;
    for (auto* canvas : engine->FindAll<platform::Canvas>()) {
        if (canvas == faderCanvas || canvas->Object().SurvivesSceneLoad()) continue;
        if (canvas->Object().name == kToastCanvasName) continue;
        SCOPED_TRACE(canvas->Object().name);
        EXPECT_LT(canvas->sortOrder, faderCanvas->sortOrder);
        ++sceneCanvases;
    }
    // Without this count the loop could pass by comparing nothing, if every canvas had been
    // skipped.
    EXPECT_GE(sceneCanvases, 2);
    StepSeconds(1);
    EXPECT_EQ(overlay.color.a, 0.0f);
}

TEST_F(ShellSceneTest, DisplayHiddenWithoutShowFpsAndF3DoesNothing) {
    ASSERT_TRUE(ZorvikManager::Instance);
    EXPECT_FALSE(ZorvikManager::Instance->SHOWFPS);
    // The object is in the scene but switched off, so the search by name has to reach inactive
    // objects too.
    EXPECT_FALSE(Find("fpsQuality")->IsActiveSelf());
    PressF3();
    EXPECT_FALSE(Find("DebugPanel")->IsActiveSelf());
}

TEST_F(ShellSceneWithFpsTest, DisplayShowsRateAndLevelAndF3TogglesThePanel) {
    EXPECT_TRUE(Find("fpsQuality")->IsActiveInHierarchy());
    StepSeconds(1);
    // The steps are all equal, so the averaged rate settles on a whole number: 64 frames in one
    // simulated second.
    EXPECT_EQ(Find("fpsQuality")->FindChild("FPS")->GetComponent<platform::UiText>()->text, "64");
    EXPECT_EQ(Find("fpsQuality")->FindChild("Quality")->GetComponent<platform::UiText>()->text, "5");
    EXPECT_FALSE(Find("DebugPanel")->IsActiveSelf());
    PressF3();
    EXPECT_TRUE(Find("DebugPanel")->IsActiveSelf());
    PressF3();
    EXPECT_FALSE(Find("DebugPanel")->IsActiveSelf());
    // Tapping the display is a second way to open the panel. The two presses above left it closed,
    // so the tap has something to change.
    Tap(CenterOf("fpsQuality"));
    EXPECT_TRUE(Find("DebugPanel")->IsActiveSelf());
}

TEST_F(ShellSceneWithFpsTest, ResetButtonWipesThePreferencesAndReloadsTheScene) {
    auto& preferences = *engine->GetServices().Get<platform::Preferences>();
    preferences.SetString("version", "0.0.1");
    preferences.SetString("crossdate", "2026-01-01");
    // Moved off 5 so that the 5 expected after the reload proves the level was put back, not
    // merely left alone.
    QualityManager::Instance(*engine)->QUALITY_INDEX = 2;
    // The Ref follows the old manager object and turns false once that object is destroyed, which
    // tells a real reload from a manager reset in place.
    platform::Ref<ZorvikManager> before = ZorvikManager::Instance;
    PressF3();
    Tap(CenterOf("ResetPreferences"));
    StepFrames(1);
    EXPECT_FALSE(preferences.HasKey("version"));
    EXPECT_FALSE(preferences.HasKey("crossdate"));
    EXPECT_FALSE(before) << "the old scene is gone";
    EXPECT_TRUE(ZorvikManager::Instance);
    EXPECT_EQ(engine->CurrentSceneName(), "zorvikon");
    EXPECT_EQ(QualityManager::Instance(*engine)->QUALITY_INDEX, 5);
    EXPECT_FALSE(Find("DebugPanel")->IsActiveSelf());
    // A second Preferences on the same path reads the file afresh, so a wipe that stayed in memory
    // would still show the key here.
    EXPECT_FALSE(platform::Preferences(preferences.FilePath()).HasKey("version")) << "on disk too";
}

// Offline the ribbon cannot open, and the toast says why; an open ribbon closes whatever the network.
TEST_F(ShellSceneTest, MoreGamesChecksTheNetworkOnlyToOpen) {
    auto& app = *engine->GetServices().Get<platform::AppServices>();
    auto& manager = *ZorvikManager::Instance;
    // Each toast is a child of the PopMessage object, so the child count is the number of toasts
    // now showing.
    auto& popups = PopMessage::Instance->Object().GetTransform();
    app.SetReachabilityOverride(platform::Reachability::NotReachable);
    Tap(CenterOf(kMoreGamesButtonName));
    EXPECT_FALSE(manager.open);
    ASSERT_EQ(popups.ChildCount(), 1);
    EXPECT_EQ(popups.Child(0)->GetComponentInChildren<platform::UiText>()->text, "NO INTERNET AVAILABLE");
    StepSeconds(2.5);
    ASSERT_EQ(popups.ChildCount(), 0);

    app.SetReachabilityOverride(platform::Reachability::ViaLocalNetwork);
    Tap(CenterOf(kMoreGamesButtonName));
    EXPECT_TRUE(manager.open);
    // The network goes away while the ribbon is open. If closing went through the same check, the
    // ribbon would stay open and a toast would appear.
    app.SetReachabilityOverride(platform::Reachability::NotReachable);
    Tap(CenterOf(kMoreGamesButtonName));
    EXPECT_FALSE(manager.open) << "closed offline";
    EXPECT_EQ(popups.ChildCount(), 0) << "closing says nothing";
}

// Each row runs the scene at one fixed step. At 0.05 s a frame, which is 20 fps, the level falls
// to 0 and the resolution becomes 270 by 480. At 0.02 s (50 fps) and at 1/30 s the level stays 5
// and the settings report 0 by 0.
TEST_F(ShellSceneTest, GovernorHalvesTheResolutionAtTwentyFpsNotAtThirtyOrFifty) {
    struct Row {
        double stepSeconds;
        int level;
        std::pair<int, int> resolution;
    };
    bool first = true;
    // Exactly 30 fps, measured by the real counter, is not below the threshold.
    for (Row row : {Row{0.05, 0, {270, 480}}, Row{0.02, 5, {0, 0}}, Row{1.0 / 30, 5, {0, 0}}}) {
        SCOPED_TRACE(row.stepSeconds);
        // std::exchange returns the old flag and clears it, so the first row uses the scene
        // googletest has already set up and each later row builds a new one. Otherwise the level 0
        // reached in the first row could carry over into the next.
        if (!std::exchange(first, false)) {
            ResetEngine();
            SetUp();  // the scene anew
        }
        StepSeconds(27, row.stepSeconds);
        auto& settings = *engine->GetServices().Get<platform::GraphicsSettings>();
        EXPECT_EQ(QualityManager::Instance(*engine)->QUALITY_INDEX, row.level);
        EXPECT_EQ(settings.QualityLevel(), row.level);
        EXPECT_EQ(std::make_pair(settings.ResolutionWidth(), settings.ResolutionHeight()), row.resolution);
    }
}

// The configuration's scene settings reach the components they name.
class ShellSceneConfiguredTest : public ShellSceneTest {
  protected:
    // The configuration has to be in the services before the base SetUp builds the scene, or the
    // components would start without these values. A failed ASSERT leaves SetUp early and
    // googletest then skips the test body, so shared is not read while it is null.
    void SetUp() override {
        auto config = ParseConfigText(R"({"zorvikConfig": {"android_BANNER": "banner-7"},
            "scene": {"SHOWFPS": true, "interstitial_freq": 9, "updateInterval": 0.25,
                      "fadeType": 1, "duration": 0.5, "fadeColor": [1, 1, 1, 1]}})",
                                      "test.json");
        ASSERT_TRUE(config);
        shared = &engine->GetServices().Set(std::make_shared<AppConfig>(std::move(*config)));
        ShellSceneTest::SetUp();
    }
    AppConfig* shared = nullptr;
};

TEST_F(ShellSceneConfiguredTest, SceneSettingsComeFromTheConfiguration) {
    auto& manager = *ZorvikManager::Instance;
    EXPECT_TRUE(manager.SHOWFPS);
    EXPECT_EQ(manager.interstitial_freq, 9);
    EXPECT_EQ(manager.zorvikConfig.get(), shared->zorvikConfig.get()) << "shared, not copied";
    EXPECT_EQ(manager.zorvikConfig->android_BANNER, "banner-7");
    EXPECT_TRUE(Find("fpsQuality")->IsActiveSelf());
    EXPECT_EQ(engine->FindFirst<FPSCounter>()->updateInterval, 0.25f);
    auto& fader = *ZorvikFader::Instance;
    // A fadeType of 1 is FadeOut, the opposite direction to the opening from black: after its 0.5
    // s the overlay ends at the full fadeColor instead of at alpha 0.
    EXPECT_EQ(fader.fadeType, ZorvikFader::FadeType::FadeOut);
    StepSeconds(0.5);
    EXPECT_EQ(fader.fadeImage->color, (platform::Color{1, 1, 1, 1}));
}

// The loading screen up, with the consent form (a stand-in of the phone's own screens) over it.
class ShellSceneLoadingTest : public ShellSceneTest {
  protected:
    AppOptions Options() override {
        AppOptions options = ShellSceneTest::Options();
        options.screenshotFile = dataDir.File("unused.png");  // a renderer, for the pictures
        return options;
    }
    void SetUp() override {
        auto config = ParseConfigText(R"({"scene": {"enableLoadingScreen": true}})", "loading.json");
        ASSERT_TRUE(config);
        engine->GetServices().Set(std::make_shared<AppConfig>(std::move(*config)));
        ShellSceneTest::SetUp();
    }
    // The object must lie under a canvas, because that canvas's camera is needed to place its
    // rectangle on the screen.
    platform::ScreenRect RectOf(const platform::SceneObject& object) {
        platform::ScreenRect rect;
        EXPECT_TRUE(platform::ScreenRectOf(object, platform::FindCanvas(object)->Camera(), rect))
            << object.name;
        return rect;
    }
    std::string Shot(const std::string& name) {
        std::string path = dataDir.File(name);
        // With the variable set, the pictures go to that folder; otherwise they land in the test's
        // own data directory.
        if (const char* keep = std::getenv("CATSTAGE_KEEP_PICTURES")) path = std::string(keep) + "/" + name;
        EXPECT_TRUE(SaveScreenshot(*engine, path)) << path;
        return path;
    }
};

TEST_F(ShellSceneLoadingTest, AToastIsDrawnOverTheLoadingScreenAndUnderThePhonesOwnScreens) {
    StepSeconds(1.5);
    ASSERT_TRUE(Find(kLoadingCanvasName)->IsActiveSelf());
    platform::SceneObject* form = Find("Consent Form");
    ASSERT_NE(form, nullptr);
    // Takes a picture, shows a toast, lets one frame draw it and takes another, then compares the
    // two inside the toast's rectangle alone. A value near 0 means that something covers the
    // toast. Child(0) has to be the new toast, so no older one may be present at the call.
    auto showToast = [&](const char* before, const char* after) {
        std::string pictures[2] = {Shot(before), ""};
        PopMessage::Instance->Show("NO INTERNET AVAILABLE");
        StepFrames(1);
        pictures[1] = Shot(after);
        platform::ScreenRect toast = RectOf(*PopMessage::Instance->Object().GetTransform().Child(0));
        return testing_support::MeanDifference(pictures[0], pictures[1], toast);
    };
    EXPECT_LT(showToast("consent-form.png", "toast-under-consent-form.png"), 0.5) << "hidden by the form";

    Tap(RectOf(*form->FindChild("Panel/Consent")).Center());
    StepSeconds(2.5);  // the first toast is gone, the loading screen is still up
    ASSERT_FALSE(engine->GetServices().Get<platform::ConsentKeeper>()->SheetShowing());
    ASSERT_TRUE(Find(kLoadingCanvasName)->IsActiveSelf());
    // The helper measures the first child, so a toast left over from the first call would be
    // measured in place of the new one.
    ASSERT_EQ(PopMessage::Instance->Object().GetTransform().ChildCount(), 0);
    EXPECT_GT(showToast("loading-screen.png", "toast-over-loading-screen.png"), 20) << "seen over it";

    // The same order for every canvas there is.
    const platform::Canvas* toastCanvas = platform::FindCanvas(PopMessage::Instance->Object());
    ASSERT_EQ(toastCanvas->Object().name, kToastCanvasName);
    int phoneScreens = 0;
    for (auto* canvas : engine->FindAll<platform::Canvas>()) {
        if (canvas == toastCanvas) continue;
        SCOPED_TRACE(canvas->Object().name);
        // Canvases that survive a scene load must sort above the toast and the scene's own below
        // it. The comparisons are strict because equal numbers would leave the drawing order open.
        if (canvas->Object().SurvivesSceneLoad()) {
            EXPECT_GT(canvas->sortOrder, toastCanvas->sortOrder);
            ++phoneScreens;
        } else {
            EXPECT_LT(canvas->sortOrder, toastCanvas->sortOrder);
        }
    }
    EXPECT_GE(phoneScreens, 1);
}

}  // namespace
