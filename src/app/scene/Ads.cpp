#include "app/scene/Ads.h"

#include <string>

#include "ads/AdmobManager.h"
#include "ads/AppleATT.h"
#include "app/ConfigFile.h"
#include "app/scene/BannerClearance.h"
#include "app/scene/ClosedRibbonHider.h"
#include "app/scene/EscapeCloser.h"
#include "app/scene/Layout.h"
#include "app/scene/Privacy.h"
#include "app/scene/SceneContext.h"
#include "app/scene/Shell.h"
#include "platform/ads/AdUnits.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/anim/AnimationController.h"
#include "platform/anim/ToggleSprite.h"
#include "platform/services/AssetPaths.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiSlider.h"
#include "platform/ui/UiText.h"
#include "shell/Loading.h"
#include "shell/PopMessage.h"
#include "shell/ZorvikManager.h"
#include "stage/GameManager.h"
#include "stage/StageToggles.h"

using platform::ArtPath;
using platform::Color;
using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiRect;
using platform::Vec2;
using Zorvikon::Framework::ZorvikManager;

namespace {

constexpr int kBackdropCanvasOrder = 5;  // above the stage, below the shell
constexpr int kPanelCanvasOrder = 20;    // above the shell
constexpr int kLoadingCanvasOrder = 800;
constexpr int kAdLoadCanvasOrder = 900;  // below the ad layer, so the ad covers it
constexpr double kRibbonSeconds = 0.45;
const Color kPlate{0.13f, 0.07f, 0.24f, 0.96f};

UiRect& Fill(SceneObject& object) {
    return object.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(); });
}

platform::UiImage& Plate(SceneObject& object, Color color, float cornerRadius = 0, bool blocks = false) {
    return object.AddComponent<platform::UiImage>([&](platform::UiImage& image) {
        image.color = color;
        image.cornerRadius = cornerRadius;
        image.blocksPointer = blocks;
    });
}

platform::UiText& Text(SceneObject& object, const std::string& text, float size, Color color,
                       bool bold = true) {
    return object.AddComponent<platform::UiText>([&](platform::UiText& label) {
        label.text = text;
        label.fontSize = size;
        label.color = color;
        label.bold = bold;
    });
}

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
    auto& area = engine.CreateObject(canvas.name + " Area", &canvas);
    area.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1080, 1920}; });
    return area;
}

SceneObject& TextButton(Engine& engine, SceneObject& parent, const char* name, const std::string& caption,
                        float x, float y, float w, float h, Color color, std::function<void()> onClick) {
    auto& button = engine.CreateObject(name, &parent);
    PlaceAt(button, x, y, w, h);
    Plate(button, color, h * 0.3f);
    auto& label = engine.CreateObject("Label", &button);
    Fill(label);
    Text(label, caption, h * 0.36f, {1, 1, 1, 1});
    button.AddComponent<platform::UiButton>().AddClickHandler(std::move(onClick));
    return button;
}

template <class Action>
std::function<void()> OnManager(Action action) {
    return [action] {
        if (auto* manager = ZorvikManager::Instance.Get()) action(*manager);
    };
}

// The app manager's music flag is what the settings panel shows on its music toggle: the song's state as the
// stage's music button left it.
void SyncSettings(Engine& engine) {
    auto* manager = ZorvikManager::Instance.Get();
    if (!manager) return;
    if (auto* toggles = engine.FindFirst<StageToggles>()) manager->music = toggles->IsSongOn();
    manager->OpenSettings();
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
    void OnFrame() override {
        auto* rect = Object().GetComponent<UiRect>();
        auto* canvas = platform::FindCanvas(Object());
        if (!rect || !canvas) return;
        float pixelsPerUnit = canvas->Camera().pixelsPerUnit;
        auto banner = BannerOnScreen(GetEngine());
        rect->SetAnchors({0, 0}, {0, 0});
        rect->pivot = {0, 0};
        if (!banner || pixelsPerUnit <= 0) {
            rect->sizeDelta = {0, 0};
            return;
        }
        rect->anchoredPosition = {banner->x / pixelsPerUnit, banner->y / pixelsPerUnit};
        rect->sizeDelta = {banner->width / pixelsPerUnit, banner->height / pixelsPerUnit};
    }
};

SceneObject& BuildBannerBackdrop(Engine& engine) {
    auto& canvas = engine.CreateObject("Banner Backdrop Canvas");
    canvas.AddComponent<platform::Canvas>([](platform::Canvas& c) {
        c.heightWeight = 0;
        c.sortOrder = kBackdropCanvasOrder;
    });
    auto& backdrop = engine.CreateObject(kBannerBackdropName, &canvas);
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
    Plate(overlay, {0.05f, 0.03f, 0.1f, 0.85f}, 0, true);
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

SceneObject& BuildToggle(Engine& engine, SceneObject& parent, const char* name, float x, float y,
                         const char* on, const char* off, std::function<void()> onClick) {
    auto& toggle = engine.CreateObject(name, &parent);
    PlaceAt(toggle, x, y, 150, 150);
    toggle.AddComponent<platform::UiImage>([](platform::UiImage& image) { image.preserveAspect = true; });
    toggle.AddComponent<platform::AnimationController>().SetBool("on", true);
    toggle.AddComponent<platform::ToggleSprite>([&](platform::ToggleSprite& sprite) {
        sprite.onSprite = ArtPath(on);
        sprite.offSprite = ArtPath(off);
    });
    toggle.AddComponent<platform::UiButton>().AddClickHandler(std::move(onClick));
    return toggle;
}

// Why no rewarded ad can be shown now: ads switched off, consent not given, or none loaded (yet).
const char* RewardedUnavailableReason(Engine& engine) {
    auto* manager = ZorvikManager::Instance.Get();
    if (manager && manager->DISABLEADS) return kAdsSwitchedOffText;
    auto* consent = engine.GetServices().Get<platform::ConsentKeeper>();
    if (consent && !consent->AdsPermitted()) return kAdsRefusedText;
    return kNoRewardedAdText;
}

// "Support us" looks unavailable while no rewarded ad is ready, and a tap then says why instead of asking for
// an ad that cannot come.
class RewardedAvailability : public platform::Component {
  public:
    Ref<platform::UiImage> plate;
    Ref<platform::UiText> label;
    Color readyColor;

    static bool Ready() {
        auto* manager = ZorvikManager::Instance.Get();
        return manager && manager->HasVideo();
    }

  protected:
    void OnFirstFrame() override { Refresh(); }
    void OnFrame() override { Refresh(); }

  private:
    void Refresh() {
        bool ready = Ready();
        if (auto* image = plate.Get()) image->color = ready ? readyColor : Color{0.36f, 0.34f, 0.42f, 1};
        if (auto* text = label.Get()) text->color = ready ? Color{1, 1, 1, 1} : Color{0.78f, 0.76f, 0.84f, 1};
    }
};

void BuildSupportUsButton(Engine& engine, SceneObject& card) {
    const Color ready{0.3f, 0.62f, 0.36f, 1};
    auto& button = TextButton(engine, card, kSupportUsName, "Support us: watch an ad", 450, 950, 760, 130,
                              ready, [&engine] {
                                  auto* manager = ZorvikManager::Instance.Get();
                                  if (!manager) return;
                                  if (RewardedAvailability::Ready()) {
                                      manager->ShowRewardVideo(0);
                                  } else if (PopMessage::Instance) {
                                      PopMessage::Instance->Show(RewardedUnavailableReason(engine));
                                  }
                              });
    button.AddComponent<RewardedAvailability>([&](RewardedAvailability& availability) {
        availability.plate = Ref<platform::UiImage>(button.GetComponent<platform::UiImage>());
        availability.label = Ref<platform::UiText>(button.GetComponentInChildren<platform::UiText>());
        availability.readyColor = ready;
    });
}

// The policy shipped with the game, in its own panel (its online address below it), and the player's privacy
// choices: the consent form again, whose new answer applies at once.
void BuildPrivacyButtons(Engine& engine, SceneObject& card, Color color) {
    TextButton(engine, card, kPrivacyPolicyButtonName, "Privacy policy", 450, 660, 640, 110, color,
               [&engine] { ShowPrivacyPolicy(engine, false); });
    TextButton(engine, card, kPrivacyChoicesName, "Privacy choices", 450, 790, 640, 110, color, [] {
        auto* manager = ZorvikManager::Instance.Get();
        if (manager && manager->DISABLEADS) {
            if (PopMessage::Instance) PopMessage::Instance->Show(kAdsSwitchedOffText);
            return;
        }
        if (auto* ads = AdmobManager::Instance.Get()) ads->ReviewConsent();
    });
}

// The settings panel: the sound and music toggles, the maker's pages, a rewarded ad to support us, quitting.
SceneObject& BuildSettingsPanel(Engine& engine, const SceneContext& scene, SceneObject& area,
                                SceneObject*& soundToggle, SceneObject*& musicToggle) {
    auto& panel = engine.CreateObject(kSettingsPanelName, &area);
    PlaceAt(panel, 540, 960, 1080, 1920);
    Plate(panel, {0.03f, 0.02f, 0.07f, 0.7f}, 0, true);
    auto& card = engine.CreateObject("Card", &panel);
    PlaceAt(card, 540, 900, 900, 1240);
    Plate(card, kPlate, 56, true);

    auto& title = engine.CreateObject("Title", &card);
    PlaceAt(title, 450, 110, 800, 110);
    Text(title, "Settings", 78, {1, 0.86f, 0.35f, 1});

    Ref<SceneObject> panelRef(panel);
    // A round coral button with a white cross, ringed like the stage's own round buttons.
    auto& close = engine.CreateObject("Close", &card);
    PlaceAt(close, 815, 95, 104, 104);
    Plate(close, {1, 0.93f, 0.8f, 1}, 52);
    auto& closeFace = engine.CreateObject("Face", &close);
    Fill(closeFace).Stretch(7);
    Plate(closeFace, {0.93f, 0.36f, 0.45f, 1}, 45);
    auto& cross = engine.CreateObject("Cross", &closeFace);
    Fill(cross);
    Text(cross, "\u2715", 50, {1, 1, 1, 1});
    close.AddComponent<platform::UiButton>().AddClickHandler([panelRef] {
        if (panelRef) panelRef->SetActive(false);
    });

    // Each toggle acts as the stage's own button at the top does (so the song, the sound and the kept
    // choices agree), then shows the state the app manager reads back.
    auto pressAndSync = [&engine](const char* stageButton) {
        return [&engine, stageButton] {
            if (auto* object = engine.FindByName(stageButton))
                if (auto* button = object->GetComponent<platform::UiButton>()) button->Click();
            SyncSettings(engine);
        };
    };
    soundToggle = &BuildToggle(engine, card, "Settings Sound", 300, 290, "icon_sound_on.svg",
                               "icon_sound_off.svg", pressAndSync(scene.soundToggleName));
    musicToggle = &BuildToggle(engine, card, "Settings Music", 600, 290, "icon_music_on.svg",
                               "icon_music_off.svg", pressAndSync(scene.musicToggleName));
    auto& soundLabel = engine.CreateObject("Sound Label", &card);
    PlaceAt(soundLabel, 300, 400, 260, 60);
    Text(soundLabel, "Sound", 40, {0.85f, 0.8f, 1, 1}, false);
    auto& musicLabel = engine.CreateObject("Music Label", &card);
    PlaceAt(musicLabel, 600, 400, 260, 60);
    Text(musicLabel, "Music", 40, {0.85f, 0.8f, 1, 1}, false);

    const Color link{0.3f, 0.45f, 0.85f, 1};
    TextButton(engine, card, "Instagram", "Instagram", 285, 530, 310, 110, link,
               OnManager([](ZorvikManager& m) { m.InstaLike(); }));
    TextButton(engine, card, "Facebook", "Facebook", 615, 530, 310, 110, link,
               OnManager([](ZorvikManager& m) { m.FBLike(); }));
    BuildPrivacyButtons(engine, card, link);
    BuildSupportUsButton(engine, card);
    TextButton(engine, card, "Quit", "Quit", 450, 1110, 400, 110, {0.75f, 0.3f, 0.35f, 1},
               OnManager([](ZorvikManager& m) { m.ExitApp(); }));
    panel.SetActive(false);
    return panel;
}

// The more-games ribbon: slides in from the left under the more-games button; its content object hosts the
// promotion panel.
SceneObject& BuildRibbon(Engine& engine, SceneObject& area) {
    auto& ribbon = engine.CreateObject(kRibbonName, &area);
    PlaceAt(ribbon, 540, 420, 1040, 420);
    Plate(ribbon, kPlate, 40, true);
    ribbon.GetTransform().localPosition = {-kRibbonSlideUnits, 0, 0};
    ribbon.AddComponent<platform::Tween>([](platform::Tween& tween) {
        tween.property = platform::TweenProperty::Position;
        tween.from = {-kRibbonSlideUnits, 0, 0};
        tween.to = {0, 0, 0};
        tween.durationSeconds = kRibbonSeconds;
        tween.ease = platform::Ease::OutCubic;
        tween.useUnscaledTime = true;
    });
    ribbon.AddComponent<ClosedRibbonHider>();
    auto& title = engine.CreateObject("Ribbon Title", &ribbon);
    PlaceAt(title, 520, 50, 900, 70);
    Text(title, "More games from Zorvikon", 44, {1, 0.86f, 0.35f, 1});
    auto& content = engine.CreateObject(kRibbonContentName, &ribbon);
    PlaceAt(content, 520, 240, 980, 300);
    return ribbon;
}

}  // namespace

void BuildAds(Engine& engine, const SceneContext& scene) {
    const AppConfig* found = engine.GetServices().Get<AppConfig>();
    if (!found || !engine.GetServices().Get<platform::TestAdNetwork>()) return;
    const AppConfig& config = *found;

    auto& loadingCanvas = BuildLoadingCanvas(engine);
    auto& backdrop = BuildBannerBackdrop(engine);
    auto& overlay = BuildAdLoadOverlay(engine);

    auto& panelCanvas = FittedCanvas(engine, "Ads Panel Canvas", kPanelCanvasOrder);
    auto& area = Area(engine, panelCanvas);
    auto& ribbon = BuildRibbon(engine, area);
    SceneObject* soundToggle = nullptr;
    SceneObject* musicToggle = nullptr;
    auto& settings = BuildSettingsPanel(engine, scene, area, soundToggle, musicToggle);
    Ref<SceneObject> settingsRef(settings);
    TextButton(engine, area, kSettingsButtonName, "SETTINGS", 540, 96, 240, 96, {0.3f, 0.45f, 0.85f, 1},
               [settingsRef, &engine] {
                   if (!settingsRef) return;
                   settingsRef->SetActive(true);
                   SyncSettings(engine);
               });
    panelCanvas.AddComponent<EscapeCloser>([&](EscapeCloser& closer) { closer.settingsPanel = settingsRef; });
    BuildPrivacyPolicyPanel(engine);
    panelCanvas.AddComponent<BannerClearance>([&](BannerClearance& clearance) {
        for (const char* name : {"Stage Area", "Shell Area", "Privacy Policy Area"})
            if (auto* other = engine.FindByName(name)) clearance.areas.emplace_back(*other);
        clearance.areas.emplace_back(area);
    });
    // Forgets the kept answer and starts the scene again, so the consent form comes back at once.
    AddDebugPanelButton(engine, kResetConsentName, "RESET CONSENT", [&engine, sceneName = scene.sceneName] {
        if (auto* consent = engine.GetServices().Get<platform::ConsentKeeper>()) consent->Reset();
        engine.LoadScene(sceneName);
    });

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
    adsObject.AddComponent<AdmobManager>([&](AdmobManager& ads) {
        ads.enableLoadingScreen = config.scene.enableLoadingScreen;
        ads.enableBanner = config.scene.enableBanner;
        ads.enableRewardedVideos = config.scene.enableRewardedVideos;
        ads.disableAllAds = config.scene.disableAllAds;
        ads.keywords = "music";
        ads.ADLOAD = Ref<SceneObject>(overlay);
        ads.loadingScreen = Ref<SceneObject>(loadingCanvas);
    });
    adsObject.AddComponent<AppleATT>();

    engine.CreateObject("GameManager").AddComponent<GameManager>();
}
