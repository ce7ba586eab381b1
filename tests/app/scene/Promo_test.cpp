// The promotion panel in the real scene "zorvikon", fed by a catalogue server on 127.0.0.1: the more-games
// ribbon and the settings strip fill with the same buttons, the open ribbon shows them, and a tap clicks,
// opens the app shown on the button and restarts the interstitial cadence.
#include "app/scene/Promo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "app/ConfigFile.h"
#include "app/scene/Ads.h"
#include "audio/AudioManager.h"
#include "platform/audio/Voice.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "promo/PromoTestSupport.h"
#include "shell/ZorvikManager.h"
#include "stage/StageFixture.h"

namespace {

using platform::SceneObject;
using Zorvikon::Framework::ZorvikManager;

// Fixture for a catalogue that has entries: the sample served by a local server is what both
// containers fill from, and addresses opened by a tap are recorded so that the test can read them
// back.
class PromoSceneTest : public testing_support::StageFixture {
  protected:
    // The loopback HTTP, the recording launcher and the configuration have to be in place before
    // StageFixture::SetUp, which therefore comes last. Ads and the loading screen are switched off
    // in the configuration.
    void SetUp() override {
        testing_support::InstallLoopbackHttp(*engine);
        openedNotes = promo_test::InstallRecordingLauncher(*engine, dataDir);
        server.ServeSample();
        auto config = ParseConfigText(
            R"({"scene": {"disableAllAds": true, "enableLoadingScreen": false}, "network": "lan"})",
            "promo.json");
        // Returns from SetUp on a failed parse, before the result is dereferenced below.
        ASSERT_TRUE(config);
        config->services.catalogueBase = server.server.Url("/");
        config->services.visitCounterBase = server.server.Url("");
        engine->GetServices().Set(std::make_shared<AppConfig>(std::move(*config)));
        StageFixture::SetUp();
    }

    struct Shown {
        std::vector<std::string> names;
        std::vector<std::string> icons;
    };
    // Children are read in their order, so names[i] and icons[i] belong to the same button, and
    // comparing two results also compares the order. Each child must have a text and a
    // "Frame/Icon" image, since neither lookup is checked for null.
    Shown ShownIn(const char* container) {
        Shown shown;
        for (SceneObject* button : engine->FindByName(container)->GetTransform().Children()) {
            shown.names.push_back(button->GetComponentInChildren<platform::UiText>()->text);
            shown.icons.push_back(button->FindChild("Frame/Icon")->GetComponent<platform::UiImage>()->sprite);
        }
        return shown;
    }
    // Uses EXPECT because a function that returns a value cannot use ASSERT; after a failure the
    // caller still gets a rectangle, so its own checks run on.
    platform::ScreenRect RectOf(SceneObject& object) {
        platform::ScreenRect rect;
        EXPECT_TRUE(platform::ScreenRectOf(object, platform::FindCanvas(object)->Camera(), rect))
            << object.name;
        return rect;
    }

    std::string openedNotes;
    promo_test::CatalogueServer server;
};

TEST_F(PromoSceneTest, RibbonAndSettingsStripFillFromTheServerAndATapOpensTheShownApp) {
    ASSERT_TRUE(Crosspromotion::instance);
    ASSERT_TRUE(
        StepUntil([&] { return log.Contains(platform::LogLevel::Info, "CrossPromo Complete"); }, 3000));
    EXPECT_EQ(server.CatalogueHits(), 1) << "the address is the configured base and the fixed path";

    Shown ribbon = ShownIn(kPromoPanelName);
    Shown strip = ShownIn(kPromoStripName);
    // Fatal on a mismatch, because the steps below take the first name and the first child without
    // checking for an empty row.
    ASSERT_EQ(ribbon.names.size(), 3u) << "this app's own entry is dropped";
    EXPECT_EQ(strip.names, ribbon.names) << "both containers in the same order";
    EXPECT_EQ(strip.icons, ribbon.icons);
    for (const std::string& icon : ribbon.icons) EXPECT_TRUE(icon.starts_with("crosspromo:")) << icon;

    // Opened, the ribbon shows every button inside itself and on the screen.
    SceneObject* ribbonObject = engine->FindByName(kRibbonName);
    ZorvikManager::Instance->MoreGamesButtonSwitch();
    StepSeconds(1);
    ASSERT_TRUE(ZorvikManager::Instance->open);
    platform::ScreenRect plate = RectOf(*ribbonObject);
    platform::Vec2 pixels = platform::FindCanvas(*ribbonObject)->ScreenPixels();
    platform::ScreenRect screen{0, 0, pixels.x, pixels.y};
    for (SceneObject* button : engine->FindByName(kPromoPanelName)->GetTransform().Children()) {
        platform::ScreenRect rect = RectOf(*button);
        // The far corner is taken one pixel in, so a button flush with the plate's edge counts as
        // inside: with x 10 and width 20 the right edge is 30 and the point tested is 29.
        EXPECT_TRUE(plate.Contains({rect.x, rect.y}) && plate.Contains({rect.Right() - 1, rect.Bottom() - 1}))
            << button->GetComponentInChildren<platform::UiText>()->text;
        EXPECT_TRUE(screen.Overlaps(rect));
    }

    // The first button clicks and opens the app whose name it shows, after restarting the interstitial count.
    const std::map<std::string, std::string> links = {{"Moon Hop", "https://apps.example/moonhop"},
                                                      {"Drum Kit", "https://apps.example/drumkit"},
                                                      {"Tide Pool", "https://apps.example/catstage-pro"}};
    // Both values differ from what a restart leaves, so the 0 and false expected after the click
    // can only come from the click.
    ZorvikManager::Instance->timer = 17;
    ZorvikManager::Instance->interOK = true;
    // Counts the pooled voices now playing the first audio file. Empty pool slots are skipped, and
    // a voice without a clip never counts, even if that file's clip were null too.
    auto clicking = [] {
        int voices = 0;
        for (const auto& voice : AudioManager::instance->audioSourcePool)
            voices += voice && voice->IsEnabled() && voice->IsPlaying() && voice->clip &&
                      voice->clip == AudioManager::instance->audioFiles.at(0).audioClip;
        return voices;
    };
    ASSERT_EQ(clicking(), 0);
    engine->FindByName(kPromoPanelName)->GetTransform().Child(0)->GetComponent<platform::UiButton>()->Click();
    EXPECT_EQ(clicking(), 1);
    EXPECT_EQ(ZorvikManager::Instance->timer, 0);
    EXPECT_FALSE(ZorvikManager::Instance->interOK);
    // The expected address is looked up by the name on the first button, so the test does not
    // depend on which app comes first; a name outside the map makes at() throw.
    EXPECT_EQ(promo_test::OpenedAddresses(openedNotes, 1),
              (std::vector<std::string>{links.at(ribbon.names.front())}));
}

// The ribbon and the settings strip while the catalogue has nothing to show: "Looking for games…" during
// the first load, then "No other games to show right now" for an empty catalogue or a server that fails.
class EmptyPromoSceneTest : public testing_support::StageFixture {
  protected:
    // The catalogue route holds its answer in a loop until a test clears holding, which keeps the
    // first load under way for as long as the test wants. The status is read only after that wait.
    void SetUp() override {
        testing_support::InstallLoopbackHttp(*engine);
        server.Routes().Get(Crosspromotion::kCataloguePath,
                            [this](const httplib::Request&, httplib::Response& res) {
                                while (holding && !stopping)
                                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                res.status = status;
                                res.set_content(R"({"Items":[]})", "application/json");
                            });
        server.Start();
        auto config = ParseConfigText(
            R"({"scene": {"disableAllAds": true, "enableLoadingScreen": false}, "network": "lan"})",
            "promo.json");
        ASSERT_TRUE(config);
        config->services.catalogueBase = server.Url("/");
        config->services.visitCounterBase = server.Url("");
        engine->GetServices().Set(std::make_shared<AppConfig>(std::move(*config)));
        StageFixture::SetUp();
    }
    // Set before the base teardown so that a request still held, for instance after a test that
    // ended early, leaves its loop.
    void TearDown() override {
        stopping = true;
        StageFixture::TearDown();
    }
    // What the empty-row notes of the ribbon and of the settings strip say, the settings panel open.
    std::vector<std::string> Notes() {
        // The settings button is tapped only while the panel is inactive, so a second call in the
        // same test reads the panel already open.
        if (!engine->FindByName(kSettingsPanelName)->IsActiveSelf()) Tap(CenterOf(kSettingsButtonName));
        std::vector<std::string> notes;
        for (const char* host : {kRibbonContentName, "More Games Strip"})
            notes.push_back(
                engine->FindByName(host)->FindChild("Empty Note")->GetComponent<platform::UiText>()->text);
        return notes;
    }

    testing_support::LoopbackServer server;
    // These three are atomic because the route handler reads them on the server's thread while the
    // test writes them on its own.
    std::atomic<bool> holding = true;
    std::atomic<bool> stopping = false;
    std::atomic<int> status = 200;
};

TEST_F(EmptyPromoSceneTest, EmptyRowsSayTheyAreLookingThenThatNothingIsThere) {
    StepSeconds(1);
    EXPECT_EQ(Notes(), (std::vector<std::string>{kLookingForGamesText, kLookingForGamesText}))
        << "the first load is under way";
    // From here the held request is answered with status 200 and an empty list, which is the case
    // logged as "DATA NULL".
    holding = false;
    ASSERT_TRUE(StepUntil([&] { return log.Contains(platform::LogLevel::Warning, "DATA NULL"); }, 3000));
    StepFrames(1);
    EXPECT_EQ(Notes(), (std::vector<std::string>{kNoGamesText, kNoGamesText})) << "an empty catalogue";
    EXPECT_TRUE(engine->FindByName(kPromoPanelName)->GetTransform().Children().empty());
}

TEST_F(EmptyPromoSceneTest, AFailedCatalogueDownloadSaysNothingIsThere) {
    // The status must be set before the hold is released: in the other order the handler could
    // leave its loop and still answer 200.
    status = 503;
    holding = false;
    // The instance is tested first because the condition may be polled before it exists.
    ASSERT_TRUE(StepUntil(
        [&] { return Crosspromotion::instance && Crosspromotion::instance->DownloadFailed(); }, 3000));
    StepFrames(1);
    EXPECT_EQ(Notes(), (std::vector<std::string>{kNoGamesText, kNoGamesText}));
}

}  // namespace
