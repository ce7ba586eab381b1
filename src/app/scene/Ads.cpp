/*
 * Builds the ad side of the scene: loading screen, banner backdrop, ad-loading overlay, and a
 * canvas with the ribbon and the settings panel. BuildAds creates these first and then hands
 * references to them to the managers, which are set up last. Objects of other builders are found
 * by name, so those builders have to run earlier; a name that finds nothing is skipped. The order
 * constants decide which canvas covers which.
 */
#include "app/scene/Ads.h"

#include <string>

#include "ads/AdmobManager.h"
#include "ads/AppleATT.h"
#include "app/ConfigFile.h"
#include "app/scene/AdWidgets.h"
#include "app/scene/BannerClearance.h"
#include "app/scene/ClosedRibbonHider.h"
#include "app/scene/EscapeCloser.h"
#include "app/scene/Layout.h"
#include "app/scene/Privacy.h"
#include "app/scene/SceneContext.h"
#include "app/scene/Settings.h"
#include "app/scene/Shell.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/core/KeptComponent.h"
#include "platform/services/AssetPaths.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiSlider.h"
#include "shell/Loading.h"
#include "shell/ZorvikManager.h"
#include "stage/GameManager.h"

using platform::ArtPath;
using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiRect;
using Zorvikon::Framework::ZorvikManager;

namespace {

constexpr int kBackdropCanvasOrder = 5;  // above the stage, below the shell
constexpr int kPanelCanvasOrder = 20;    // above the shell
// Under the overlay's 900, so the ad-loading notice still shows over the loading screen.
constexpr int kLoadingCanvasOrder = 800;
constexpr int kAdLoadCanvasOrder = 900;  // below the ad layer, so the ad covers it
constexpr double kRibbonSeconds = 0.45;
// A canvas laid out like the stage: the 1080 x 1920 area fitted inside the screen.
SceneObject& FittedCanvas(Engine& engine, const char* name, int order) {
    auto& canvas = engine.CreateObject(name);
    canvas.AddComponent<platform::Canvas>([order](platform::Canvas& c) {
        c.fitInside = true;
        c.sortOrder = order;
    });
    return canvas;
}

SceneObject& Area(Engine& engine, SceneObject& canvas) {
    // The name follows the parent: "Ads Panel Canvas" gets "Ads Panel Canvas Area", which keeps
    // the areas apart in a lookup by name.
    auto& area = engine.CreateObject(canvas.name + " Area", &canvas);
    area.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1080, 1920}; });
    return area;
}

// The loading screen over everything but the ads: title, a line and the bar that fills as the seconds pass.
SceneObject& BuildLoadingCanvas(Engine& engine) {
    auto& canvas = FittedCanvas(engine, kLoadingCanvasName, kLoadingCanvasOrder);
    auto& backdrop = engine.CreateObject("Backdrop", &canvas);
    Fill(backdrop);
    // The stage under it is live from the first frame: the curtain hides it but does not take its presses.
    Plate(backdrop, {0.09f, 0.05f, 0.16f, 1});
    auto& area = Area(engine, canvas);
    auto& art = engine.CreateObject("Loading Cat", &area);
    PlaceAt(art, 540, 760, 420, 560);
    art.AddComponent<platform::UiImage>([](platform::UiImage& image) {
        image.sprite = ArtPath("cat_mango.svg");
        image.preserveAspect = true;
    });
    auto& title = engine.CreateObject("Loading Title", &area);
    PlaceAt(title, 540, 1160, 900, 140);
    Text(title, "CAT STAGE", 110, {1, 0.86f, 0.35f, 1});
    auto& line = engine.CreateObject("Loading Line", &area);
    PlaceAt(line, 540, 1290, 900, 70);
    Text(line, "Tuning the cats...", 46, {0.85f, 0.8f, 1, 0.9f}, false);

    auto& bar = engine.CreateObject("Loading Bar", &area);
    PlaceAt(bar, 540, 1440, 760, 56);
    auto& slider = bar.AddComponent<platform::UiSlider>([](platform::UiSlider& s) {
        s.minValue = 0;
        s.maxValue = 10;
        s.interactable = false;
    });
    // The ad manager shows the canvas as it wakes up, when its loading screen is enabled. The start sequence
    // lives beside it, so its timetable runs whether or not the screen is shown.
    canvas.SetActive(false);
    engine.CreateObject("Loading").AddComponent<Loading>(
        [&slider](Loading& loading) { loading.slide = Ref<platform::UiSlider>(slider); });
    return canvas;
}

// The backdrop lies under the banner where the banner stands, and covers nothing while no banner is there.
class BannerBackdropFit : public platform::Component {
  protected:
    // Fits the rect to the banner again on every frame, so it follows a banner that moves, changes
    // size or goes away.
    void OnFrame() override {
        auto* rect = rect_.Of(Object());
        auto* canvas = path_.CanvasOf(Object());
        if (!rect || !canvas) return;
        float pixelsPerUnit = canvas->Camera().pixelsPerUnit;
        auto banner = BannerOnScreen(GetEngine());
        // With both anchors and the pivot in the same corner, the position below is simply the
        // offset of the rect's corner and sizeDelta is its full size.
        rect->SetAnchors({0, 0}, {0, 0});
        rect->pivot = {0, 0};
        // A scale of zero or less cannot be divided by, so it is treated like a missing banner.
        // The rect shrinks to nothing, and the object's active state is left alone.
        if (!banner || pixelsPerUnit <= 0) {
            rect->sizeDelta = {0, 0};
            return;
        }
        // Pixels become canvas units: at 2 pixels per unit, a banner of 640 x 100 pixels gives a
        // rect of 320 x 50.
        rect->anchoredPosition = {banner->x / pixelsPerUnit, banner->y / pixelsPerUnit};
        rect->sizeDelta = {banner->width / pixelsPerUnit, banner->height / pixelsPerUnit};
    }

  private:
    platform::KeptComponent<UiRect> rect_;
    platform::CanvasPath path_;
};

SceneObject& BuildBannerBackdrop(Engine& engine) {
    auto& canvas = engine.CreateObject("Banner Backdrop Canvas");
    // Made without FittedCanvas, because the backdrop follows a rectangle given in screen pixels
    // and not the 1080 x 1920 area.
    canvas.AddComponent<platform::Canvas>([](platform::Canvas& c) {
        c.heightWeight = 0;
        c.sortOrder = kBackdropCanvasOrder;
    });
    auto& backdrop = engine.CreateObject(kBannerBackdropName, &canvas);
    // Starts with no size, so it covers nothing until BannerBackdropFit has found a banner.
    backdrop.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {0, 0}; });
    backdrop.AddComponent<BannerBackdropFit>();
    Plate(backdrop, {0.05f, 0.03f, 0.1f, 1}, 0, true);
    backdrop.SetActive(false);
    return backdrop;
}

SceneObject& BuildAdLoadOverlay(Engine& engine) {
    auto& canvas = FittedCanvas(engine, "ADLOAD Canvas", kAdLoadCanvasOrder);
    auto& overlay = engine.CreateObject(kAdLoadOverlayName, &canvas);
    Fill(overlay);
    // Unlike the loading screen's curtain, this plate takes the presses, so what lies under it
    // cannot be used while an ad loads.
    Plate(overlay, {0.05f, 0.03f, 0.1f, 0.85f}, 0, true);
    // The area hangs under the overlay and not under the canvas, so switching the overlay off
    // hides the plate and its label too.
    auto& area = Area(engine, overlay);
    auto& plate = engine.CreateObject("Plate", &area);
    PlaceAt(plate, 540, 960, 640, 200);
    Plate(plate, kPlate, 50);
    auto& label = engine.CreateObject("Label", &plate);
    Fill(label);
    Text(label, "Ad loading...", 60, {1, 0.86f, 0.35f, 1});
    overlay.SetActive(false);
    return overlay;
}

// The more-games ribbon: slides in from the left under the more-games button; its content object hosts the
// promotion panel.
SceneObject& BuildRibbon(Engine& engine, SceneObject& area) {
    auto& ribbon = engine.CreateObject(kRibbonName, &area);
    PlaceAt(ribbon, 540, 420, 1040, 420);
    Plate(ribbon, kPlate, 40, true);
    // Matches the tween's start, so the ribbon is already out of place to the left before the
    // tween first runs. The offset is relative to where PlaceAt put it, which is why the slide
    // ends at zero.
    ribbon.GetTransform().localPosition = {-kRibbonSlideUnits, 0, 0};
    ribbon.AddComponent<platform::Tween>([](platform::Tween& tween) {
        tween.property = platform::TweenProperty::Position;
        tween.from = {-kRibbonSlideUnits, 0, 0};
        tween.to = {0, 0, 0};
        tween.durationSeconds = kRibbonSeconds;
        tween.ease = platform::Ease::OutCubic;
        // A slowed or stopped game clock does not hold up the slide.
        tween.useUnscaledTime = true;
    });
    ribbon.AddComponent<ClosedRibbonHider>();
    auto& title = engine.CreateObject("Ribbon Title", &ribbon);
    // Positions in the ribbon are relative to the ribbon itself: x 520 is half its width of 1040.
    // The title spans y 15 to 85 and the content 90 to 390, within the height of 420.
    PlaceAt(title, 520, 50, 900, 70);
    Text(title, "More games from Zorvikon", 44, {1, 0.86f, 0.35f, 1});
    auto& content = engine.CreateObject(kRibbonContentName, &ribbon);
    PlaceAt(content, 520, 240, 980, 300);
    return ribbon;
}

}  // namespace

void BuildAds(Engine& engine, const SceneContext& scene) {
    const AppConfig* found = engine.GetServices().Get<AppConfig>();
    // Without the configuration or the ad network nothing below is built, and that includes the
    // settings panel and the GameManager.
    if (!found || !engine.GetServices().Get<platform::TestAdNetwork>()) return;
    const AppConfig& config = *found;

    auto& loadingCanvas = BuildLoadingCanvas(engine);
    auto& backdrop = BuildBannerBackdrop(engine);
    auto& overlay = BuildAdLoadOverlay(engine);

    auto& panelCanvas = FittedCanvas(engine, "Ads Panel Canvas", kPanelCanvasOrder);
    auto& area = Area(engine, panelCanvas);
    auto& ribbon = BuildRibbon(engine, area);
    // Both start null and go to BuildSettingsPanel; the manager gets them further down.
    SceneObject* soundToggle = nullptr;
    SceneObject* musicToggle = nullptr;
    auto& settings = BuildSettingsPanel(engine, scene, area, soundToggle, musicToggle);
    Ref<SceneObject> settingsRef(settings);
    TextButton(engine, area, kSettingsButtonName, "SETTINGS", 540, 96, 240, 96, {0.3f, 0.45f, 0.85f, 1},
               [settingsRef, &engine] {
                   if (!settingsRef) return;
                   settingsRef->SetActive(true);
                   // Runs at each opening, after the panel has been switched on, not just once
                   // when it is built.
                   SyncSettings(engine);
               });
    panelCanvas.AddComponent<EscapeCloser>([&](EscapeCloser& closer) { closer.settingsPanel = settingsRef; });
    BuildPrivacyPolicyPanel(engine);
    // Has to come after the other panels, since the areas are looked up once, here; one created
    // later would not be in the list.
    panelCanvas.AddComponent<BannerClearance>([&](BannerClearance& clearance) {
        for (const char* name : {"Stage Area", "Shell Area", "Privacy Policy Area"})
            if (auto* other = engine.FindByName(name)) clearance.areas.emplace_back(*other);
        clearance.areas.emplace_back(area);
    });
    // Forgets the kept answer and starts the scene again, so the consent form comes back at once.
    AddDebugPanelButton(engine, kResetConsentName, "RESET CONSENT", [&engine, sceneName = scene.sceneName] {
        // The handler takes just the scene's name from the SceneContext, which is a local of the
        // scene's builder and is gone by the time the button is pressed.
        if (auto* consent = engine.GetServices().Get<platform::ConsentKeeper>()) consent->Reset();
        engine.LoadScene(sceneName);
    });

    // If the manager is not found, the panels still exist but stay unconnected to it, with no
    // message.
    if (auto* managerObject = engine.FindByName("ZorvikManager"))
        if (auto* manager = managerObject->GetComponent<ZorvikManager>()) {
            manager->LoadingCanvas = Ref<SceneObject>(loadingCanvas);
            manager->BannerBG = Ref<SceneObject>(backdrop);
            manager->CP_Ribbon = Ref<SceneObject>(ribbon);
            manager->soundBT = Ref<SceneObject>(soundToggle);
            manager->MusicBT = Ref<SceneObject>(musicToggle);
            manager->instagramPage = config.links.instagram;
            manager->facebookPage = config.links.facebook;
            manager->privacyPage = config.links.privacyPolicy;
        }

    auto& adsObject = engine.CreateObject("AdmobManager");
    // The fields are filled in the callback so that they are in place when the manager wakes up,
    // which is when it shows the loading screen if that is enabled.
    adsObject.AddComponent<AdmobManager>([&](AdmobManager& ads) {
        ads.enableLoadingScreen = config.scene.enableLoadingScreen;
        ads.enableBanner = config.scene.enableBanner;
        ads.enableRewardedVideos = config.scene.enableRewardedVideos;
        ads.disableAllAds = config.scene.disableAllAds;
        ads.keywords = "music";
        ads.ADLOAD = Ref<SceneObject>(overlay);
        // ZorvikManager holds this same canvas as its LoadingCanvas, so a change to how it is
        // shown or hidden concerns both managers.
        ads.loadingScreen = Ref<SceneObject>(loadingCanvas);
    });
    adsObject.AddComponent<AppleATT>();

    engine.CreateObject("GameManager").AddComponent<GameManager>();
}
