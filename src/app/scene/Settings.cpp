/*
 * Builds the settings panel and keeps its music flag in step with the stage. The click handlers
 * hold no manager: they look up the current instance at each click and do nothing, or skip a step,
 * when it is absent. A sound or music toggle clicks the stage's own button, then SyncSettings
 * copies the song's state to ZorvikManager and calls OpenSettings. The rewarded-ad button polls
 * the manager each frame for its colours and asks again when tapped. Handlers that capture the
 * engine by reference need it to outlive the panel.
 */
#include "app/scene/Settings.h"

#include <functional>
#include <string>

#include "ads/AdmobManager.h"
#include "app/scene/AdWidgets.h"
#include "app/scene/Layout.h"
#include "app/scene/Privacy.h"
#include "app/scene/SceneContext.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/anim/AnimationController.h"
#include "platform/anim/ToggleSprite.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "shell/PopMessage.h"
#include "shell/ZorvikManager.h"
#include "stage/StageToggles.h"

using platform::ArtPath;
using platform::Color;
using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using Zorvikon::Framework::ZorvikManager;

namespace {

template <class Action>
std::function<void()> OnManager(Action action) {
    // The action is copied into the returned handler, which outlives this call. It receives a
    // reference, so the actions passed in need no null check of their own.
    return [action] {
        if (auto* manager = ZorvikManager::Instance.Get()) action(*manager);
    };
}

SceneObject& BuildToggle(Engine& engine, SceneObject& parent, const char* name, float x, float y,
                         const char* on, const char* off, std::function<void()> onClick) {
    auto& toggle = engine.CreateObject(name, &parent);
    PlaceAt(toggle, x, y, 150, 150);
    toggle.AddComponent<platform::UiImage>([](platform::UiImage& image) { image.preserveAspect = true; });
    // A new toggle starts as on, before any sync has reported the real state.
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
    // The order decides which reason wins: with ads switched off and consent refused, the player
    // reads that ads are switched off. A missing manager or consent service skips its check, so
    // with neither the answer is that no ad is ready.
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
    // Kept here because Refresh overwrites the plate's colour, so the original could not be read
    // back from the image.
    Color readyColor;

    // Shared by the colouring and the tap handler, so both use the same test. Without a manager
    // the answer is false.
    static bool Ready() {
        auto* manager = ZorvikManager::Instance.Get();
        return manager && manager->HasVideo();
    }

  protected:
    void OnFirstFrame() override { Refresh(); }
    // Readiness is polled, so the button changes colour without being told that an ad has loaded
    // or been used up. A colour set on the plate or label from elsewhere lasts until the next
    // refresh.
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
                                  // The button stays clickable while grey, so the tap tests
                                  // readiness afresh instead of relying on the colour last drawn.
                                  // Without a manager it ends silently.
                                  auto* manager = ZorvikManager::Instance.Get();
                                  if (!manager) return;
                                  if (RewardedAvailability::Ready()) {
                                      manager->ShowRewardVideo(0);
                                  } else {
                                      PopMessage::ShowOnInstance(RewardedUnavailableReason(engine));
                                  }
                              });
    button.AddComponent<RewardedAvailability>([&](RewardedAvailability& availability) {
        // The plate is the button's own image and the label is a text found on it or below it. If
        // either is missing, Refresh skips that part.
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
        // With ads switched off the tap shows a message and the consent form is not asked for.
        // Without a manager the request still goes to AdmobManager, if there is one.
        auto* manager = ZorvikManager::Instance.Get();
        if (manager && manager->DISABLEADS) {
            PopMessage::ShowOnInstance(kAdsSwitchedOffText);
            return;
        }
        if (auto* ads = AdmobManager::Instance.Get()) ads->ReviewConsent();
    });
}

}  // namespace

void SyncSettings(Engine& engine) {
    auto* manager = ZorvikManager::Instance.Get();
    if (!manager) return;
    // Just the music flag is copied here. In a scene without StageToggles it keeps its last value.
    if (auto* toggles = engine.FindFirst<StageToggles>()) manager->music = toggles->IsSongOn();
    // Comes after the flag is set, so the settings are opened with the song's current state. This
    // also runs on each toggle press, while the panel is already up.
    manager->OpenSettings();
}

// The settings panel: the sound and music toggles, the maker's pages, a rewarded ad to support us, quitting.
SceneObject& BuildSettingsPanel(Engine& engine, const SceneContext& scene, SceneObject& area,
                                SceneObject*& soundToggle, SceneObject*& musicToggle) {
    auto& panel = engine.CreateObject(kSettingsPanelName, &area);
    PlaceAt(panel, 540, 960, 1080, 1920);
    Plate(panel, {0.03f, 0.02f, 0.07f, 0.7f}, 0, true);
    auto& card = engine.CreateObject("Card", &panel);
    // Positions are centres, measured from the parent's top left: the card covers 280 to 1520 of
    // the panel's 1920 units, which leaves room below for the More Games strip.
    PlaceAt(card, 540, 900, 900, 1240);
    Plate(card, kPlate, 56, true);

    auto& title = engine.CreateObject("Title", &card);
    PlaceAt(title, 450, 110, 800, 110);
    Text(title, "Settings", 78, {1, 0.86f, 0.35f, 1});

    // The close handler holds this checked reference instead of a plain one, so a click after the
    // panel is gone does nothing.
    Ref<SceneObject> panelRef(panel);
    // A round coral button with a white cross, ringed like the stage's own round buttons.
    auto& close = engine.CreateObject("Close", &card);
    PlaceAt(close, 815, 95, 104, 104);
    // Half of the 104-unit side as corner radius makes a circle. The face is inset by 7 on each
    // side, so it is 90 wide with radius 45, and the 7 units left around it form the ring.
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
        // The name pointer is copied, not the text, so the name must outlive the handler. The
        // stage button is looked up at each press; if it is missing, only the sync runs.
        return [&engine, stageButton] {
            if (auto* object = engine.FindByName(stageButton))
                if (auto* button = object->GetComponent<platform::UiButton>()) button->Click();
            // Must follow the click: read earlier, the song's state would be the one from before
            // the press.
            SyncSettings(engine);
        };
    };
    // Columns at 300 and 600 lie evenly about 450, the middle of the 900-unit card. The toggles
    // end at 365 and their labels start at 370.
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
    // The two links cover 130 to 440 and 460 to 770, a centred pair with a gap of 20.
    TextButton(engine, card, "Instagram", "Instagram", 285, 530, 310, 110, link,
               OnManager([](ZorvikManager& m) { m.InstaLike(); }));
    TextButton(engine, card, "Facebook", "Facebook", 615, 530, 310, 110, link,
               OnManager([](ZorvikManager& m) { m.FBLike(); }));
    // The rows below are placed by hand: privacy at 605 to 715 and 735 to 845, support at 885 to
    // 1015, quit at 1055 to 1165 of the card's 1240. A new row means moving these or enlarging the
    // card.
    BuildPrivacyButtons(engine, card, link);
    BuildSupportUsButton(engine, card);
    TextButton(engine, card, "Quit", "Quit", 450, 1110, 400, 110, {0.75f, 0.3f, 0.35f, 1},
               OnManager([](ZorvikManager& m) { m.ExitApp(); }));
    // Leaves the finished panel in the same state as the close button does: hidden, with its
    // children kept for the next opening.
    panel.SetActive(false);
    return panel;
}
