/*
 * Builds three views from plain UI objects: a banner strip, a full-screen cover ad and the consent
 * form. The build functions lay them out once in canvas units; after that two components work per
 * frame. StripPlacer reapplies the rectangle from StripOnScreen, and CoverScreen runs the
 * countdown, the close control and closing. Clicks leave through handlers: the strip's to onTap,
 * the cover's to CoverAd or TestAdNetwork, the form's answers to ConsentKeeper. CoverScreen tells
 * the ad when its countdown has run out, then asks IsClosable what to show and whether it may
 * close.
 */
#include "platform/ads/AdScreens.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ads/AdUnits.h"
#include "platform/ads/AdWidgets.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/core/Engine.h"
#include "platform/core/KeptComponent.h"
#include "platform/input/KeyInput.h"
#include "platform/services/AppServices.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"

namespace platform {
namespace {

using ad_widgets::Label;
using ad_widgets::Place;

const Color kInk{0.17f, 0.11f, 0.23f, 1};
const Color kTagYellow{1, 0.8f, 0.2f, 1};

UiImage& Panel(SceneObject& object, Color color, float cornerRadius) {
    return object.AddComponent<UiImage>([&](UiImage& image) {
        image.color = color;
        image.cornerRadius = cornerRadius;
    });
}

// Using one anchor for both corners pins the tag to a point, so it keeps its fixed size of 190 x
// 64 units times `scale`; the font and corner radius scale with it.
void TestTag(Engine& engine, SceneObject& parent, Vec2 anchor, Vec2 pivot, Vec2 position, float scale) {
    auto& tag = engine.CreateObject("Test Ad Label", &parent);
    Place(tag, anchor, anchor, pivot, {190 * scale, 64 * scale}, position);
    Panel(tag, kTagYellow, 14 * scale);
    auto& text = engine.CreateObject("Text", &tag);
    Place(text, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    Label(text, "Test ad", 36 * scale, kInk);
}

// Keeps the strip's view on the place StripOnScreen gives it: its own 1080-unit layout scaled as the column.
class StripPlacer : public Component {
  public:
    StripSize size;
    StripPlacement placement = StripPlacement::Bottom;

  protected:
    // Placing it at creation as well means the strip need not wait for its first frame to stand in
    // the right spot.
    void OnCreated() override { FollowColumn(); }
    void OnFrame() override { FollowColumn(); }

  private:
    void FollowColumn() {
        auto* canvas = canvasPath_.CanvasOf(Object());
        auto* rect = rect_.Of(Object());
        if (!canvas || !rect) return;
        float pixelsPerUnit = canvas->Camera().pixelsPerUnit;
        // Both values are divisors below. A frame without usable values leaves the rect as it was,
        // and the next frame tries again.
        if (pixelsPerUnit <= 0 || size.width <= 0) return;
        ScreenRect onScreen = StripOnScreen(canvas->ScreenPixels(), size, placement);
        // From strip units to screen pixels, then back to canvas units. A 1080-unit strip shown
        // 540 pixels wide on a canvas with 0.5 pixels per unit gets 540 / 1080 / 0.5 = 1.
        float scale = onScreen.width / size.width / pixelsPerUnit;
        // Anchors and pivot all sit at the top left, the corner StripOnScreen measures from, so
        // its x and y serve directly as the position.
        rect->SetAnchors({0, 0}, {0, 0});
        rect->pivot = {0, 0};
        // The rect keeps the strip's own size and only localScale shrinks it, so the children laid
        // out in those units need no new layout when the screen changes.
        rect->sizeDelta = {size.width, size.height};
        rect->anchoredPosition = {onScreen.x / pixelsPerUnit, onScreen.y / pixelsPerUnit};
        Object().GetTransform().localScale = {scale, scale, 1};
    }

    // Found again only when the scene changes shape: the strip follows the column every frame.
    CanvasPath canvasPath_;
    KeptComponent<UiRect> rect_;
};

}  // namespace

ScreenRect StripOnScreen(Vec2 screenPixels, StripSize size, StripPlacement placement) {
    // An empty size or screen gives an all-zero rectangle, which also keeps the divisions below
    // from dividing by zero.
    if (size.width <= 0 || size.height <= 0 || screenPixels.x <= 0 || screenPixels.y <= 0) return {};
    float columnHeight = size.width * kPhoneColumnUnits.y / kPhoneColumnUnits.x;
    // The tighter of the two fits wins. A 1080 x 168 strip on a 1080 x 1920 screen has a column
    // height of 1920, so the scale is min(1, 1920 / 2088), about 0.92. The strip is then about 993
    // x 154 pixels, with x near 43 and its top near 1766.
    float pixelsPerUnit =
        std::min(screenPixels.x / size.width, screenPixels.y / (columnHeight + size.height));
    float width = size.width * pixelsPerUnit;
    float height = size.height * pixelsPerUnit;
    float top = placement == StripPlacement::Bottom ? screenPixels.y - height : 0;
    return {(screenPixels.x - width) / 2, top, width, height};
}

SceneObject& BuildStripView(SceneObject& layer, const AdStrip& strip, std::function<void()> onTap) {
    Engine& engine = layer.GetEngine();
    Engine::BuildScope scope(engine);
    auto& root = engine.CreateObject("Test Banner", &layer);
    // Only a starting place: StripPlacer moves and scales the root from here on. It gets its own
    // copy of the size and placement, so later changes to the strip do not reach this view.
    Place(root, {0, 0}, {0, 0}, {0, 0}, {strip.Size().width, strip.Size().height});
    root.AddComponent<StripPlacer>([&](StripPlacer& placer) {
        placer.size = strip.Size();
        placer.placement = strip.Placement();
    });
    Panel(root, {0.98f, 0.96f, 0.9f, 1}, 0);
    root.AddComponent<UiButton>().AddClickHandler(std::move(onTap));

    float h = strip.Size().height;
    // A made-up advertiser of our own: never the unit identifier, never this app.
    auto& art = engine.CreateObject("Banner Art", &root);
    Place(art, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {h * 0.8f, h * 0.8f}, {24, 0});
    art.AddComponent<UiImage>([](UiImage& image) {
        image.sprite = ArtPath("ad_moonhop.svg");
        image.preserveAspect = true;
    });
    auto& text = engine.CreateObject("Banner Text", &root);
    // The negative width is taken off the stretched parent. With h = 168 on a 1080-wide strip the
    // text starts at 198 and is 612 wide, ending at 810, clear of the art (up to about 158) and of
    // the tag (from 866).
    Place(text, {0, 0}, {1, 0.5f}, {0, 0}, {-(h + 300), 0}, {h + 30, h * 0.08f});
    Label(text, "Moon Hop", h * 0.24f, kInk, true).align = TextAlign::Left;
    auto& line = engine.CreateObject("Banner Line", &root);
    Place(line, {0, 0.5f}, {1, 1}, {0, 0}, {-(h + 300), 0}, {h + 30, -h * 0.06f});
    Label(line, "Hop from crater to crater. Free to play", h * 0.16f, {0.35f, 0.3f, 0.42f, 1}, false).align =
        TextAlign::Left;
    TestTag(engine, root, {1, 0.5f}, {1, 0.5f}, {-24, 0}, h / 168.0f);
    return root;
}

SceneObject& BuildCoverView(SceneObject& layer, CoverAd& cover) {
    Engine& engine = layer.GetEngine();
    Engine::BuildScope scope(engine);
    bool rewarded = cover.Format() == AdFormat::Rewarded;
    auto& root = engine.CreateObject(rewarded ? "Test Rewarded" : "Test Interstitial", &layer);
    Place(root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    // The backdrop takes every press, so nothing reaches the stage while the ad is up.
    root.AddComponent<UiImage>([](UiImage& image) {
        image.color = {0.05f, 0.03f, 0.1f, 0.94f};
        image.blocksPointer = true;
        image.holdsBelow = true;
    });

    // The card's handler holds the ad weakly, so a tap after the ad is gone does nothing and the
    // button does not keep the ad alive. CoverScreen holds the owning pointer.
    std::weak_ptr<CoverAd> weak = cover.weak_from_this();
    auto& card = engine.CreateObject("Ad Card", &root);
    Place(card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {900, 1400}, {0, 0});
    Panel(card, rewarded ? Color{0.42f, 0.27f, 0.7f, 1} : Color{0.1f, 0.52f, 0.56f, 1}, 48);
    card.AddComponent<UiButton>().AddClickHandler([weak] {
        if (auto ad = weak.lock()) ad->Tap();
    });

    auto& headline = engine.CreateObject("Ad Headline", &card);
    Place(headline, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {820, 110}, {0, 120});
    // Made-up games of our own advertise here; a rewarded ad promises nothing (watching it grants nothing).
    Label(headline, rewarded ? "Pixel Garden" : "Tide Pool", 84, {1, 1, 1, 1});

    auto& art = engine.CreateObject("Ad Art", &card);
    Place(art, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 600}, {0, -60});
    art.AddComponent<UiImage>([rewarded](UiImage& image) {
        image.sprite = ArtPath(rewarded ? "ad_pixelgarden.svg" : "ad_tidepool.svg");
        image.preserveAspect = true;
    });

    auto& body = engine.CreateObject("Ad Body", &card);
    Place(body, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {820, 150}, {0, -150});
    Label(body,
          rewarded ? "Grow a garden one pixel at a time. Free to play"
                   : "Calm waves, bright fish, a new puzzle every day. Free to play",
          40, {1, 1, 1, 0.92f}, false)
        .wrap = true;

    TestTag(engine, card, {0, 0}, {0, 0}, {30, 30}, 1.1f);

    // Inside the card, so it never stands over what shows through the dimmed backdrop (the banner).
    auto& countdown = engine.CreateObject("Countdown", &card);
    // Stands 40 to 120 units above the card's bottom edge, under the body text, which starts at
    // 150.
    Place(countdown, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {840, 80}, {0, -40});
    auto& countdownText = Label(countdown, "", 52, {1, 0.86f, 0.35f, 1});

    // A child of the root, not of the card, whose whole area is a button. On a 1920-unit-high
    // canvas the close control spans 50 to 170 from the top and the card 260 to 1660.
    auto& close = engine.CreateObject("Close", &root);
    Place(close, {1, 0}, {1, 0}, {1, 0}, {120, 120}, {-40, 50});
    Panel(close, {1, 1, 1, 0.95f}, 60);
    auto& closeMark = engine.CreateObject("Mark", &close);
    Place(closeMark, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    Label(closeMark, "X", 64, kInk);
    std::weak_ptr<TestAdNetwork> network = std::weak_ptr<TestAdNetwork>();
    if (auto* net = engine.GetServices().Get<TestAdNetwork>()) network = net->weak_from_this();
    close.AddComponent<UiButton>().AddClickHandler([network] {
        if (auto net = network.lock()) net->CloseCover();
    });

    root.AddComponent<CoverScreen>([&](CoverScreen& screen) {
        // shared_from_this needs the ad to be owned by a shared_ptr already.
        screen.cover = cover.shared_from_this();
        screen.closeControl = Ref<SceneObject>(close);
        screen.countdownText = Ref<UiText>(countdownText);
        if (auto* net = engine.GetServices().Get<TestAdNetwork>()) {
            screen.autoCloseSeconds = net->Settings().autoCloseSeconds;
            // An interstitial keeps the default of 0, so it has no countdown and Refresh leaves
            // its text empty.
            if (rewarded) screen.countdownSeconds = net->Settings().rewardCountdownSeconds;
        }
    });
    return root;
}

// Unscaled time keeps counting when the game clock is slowed or stopped.
double CoverScreen::SecondsUp() const { return GetEngine().Time().unscaledTime - shownAt_; }

void CoverScreen::OnCreated() {
    shownAt_ = GetEngine().Time().unscaledTime;
    Refresh();
}

void CoverScreen::OnFrame() {
    // A copy of the shared pointer, so the ad lives to the end of this step even if closing it
    // drops the screen's own hold.
    auto ad = cover;
    auto* network = GetEngine().GetServices().Get<TestAdNetwork>();
    if (!ad || !network) return;
    double up = SecondsUp();
    // Comes before Refresh so that the close control and text can change in the same frame. It is
    // repeated every frame once the time is up, so CountdownFinished must tolerate repeated calls.
    if (countdownSeconds > 0 && up >= countdownSeconds) ad->CountdownFinished();
    Refresh();
    auto* keys = GetEngine().GetServices().Get<KeyInput>();
    if (keys && keys->WasPressed(Key::Escape) && ad->IsClosable()) {
        network->CloseCover();
        network->NoteEscapeTaken();
        // Leaves at once, so the auto-close below cannot close the cover a second time in this
        // frame.
        return;
    }
    // Waits for IsClosable as well as the time: an auto-close of 3 s on an ad that becomes
    // closable at 5 s closes it at 5 s.
    if (autoCloseSeconds >= 0 && up >= autoCloseSeconds && ad->IsClosable()) network->CloseCover();
}

void CoverScreen::Refresh() {
    auto& ad = cover;
    if (!ad) return;
    if (auto* close = closeControl.Get()) close->SetActive(ad->IsClosable());
    if (auto* text = countdownText.Get()) {
        if (countdownSeconds <= 0) {
            text->text.clear();
        } else if (!ad->IsClosable()) {
            // Rounds up, so with a 5 s countdown 0.2 s in still shows 5, and 4.5 s in shows 1. The
            // floor of 1 avoids "0 s" while the ad is not yet closable.
            int left = static_cast<int>(std::ceil(countdownSeconds - SecondsUp()));
            text->text = "You can close this ad in " + std::to_string(left < 1 ? 1 : left) + " s";
        } else {
            text->text = "Thanks for watching!";
        }
    }
}

// The consent form, drawn by the consent keeper on its own layer.
void ConsentKeeper::ShowSheet(ConsentSheet& sheet) {
    shownSheet_ = sheet.shared_from_this();
    shownAt_ = engine_.Time().unscaledTime;
    Engine::BuildScope scope(engine_);
    auto& root = engine_.CreateObject("Consent Form", &Layer());
    Place(root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    root.AddComponent<UiImage>([](UiImage& image) {
        // Dims what is behind (the loading screen at the first start) rather than hiding it.
        image.color = {0.05f, 0.03f, 0.1f, 0.5f};
        image.blocksPointer = true;
        image.holdsBelow = true;
    });

    // A sheet in the lower part of the screen, so the app's own screen stays in sight above it.
    auto& panel = engine_.CreateObject("Panel", &root);
    // Rows are pinned from both ends of the 840-unit panel: title, body and link from the top,
    // ending at 570; the choice line (580 to 640) and the buttons (660 to 790) from the bottom.
    // Changing a height means checking its neighbours.
    Place(panel, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {940, 840}, {0, -40});
    panel.AddComponent<UiImage>([](UiImage& image) {
        image.color = {0.99f, 0.97f, 0.93f, 1};
        image.cornerRadius = 44;
        image.blocksPointer = true;
    });

    auto& title = engine_.CreateObject("Title", &panel);
    Place(title, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {860, 100}, {0, 40});
    Label(title, "Your privacy", 68, kInk, true);

    auto& body = engine_.CreateObject("What Is Shared", &panel);
    Place(body, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {820, 320}, {0, 160});
    auto& text = Label(body,
                       "Cat Stage pays for itself with ads. With your consent, our ad network may use your "
                       "device's advertising identifier and how you use the app to choose the ads you see. "
                       "Without it, Cat Stage shows no ads at all.",
                       38, kInk, false);
    text.wrap = true;
    text.align = TextAlign::Left;

    auto& link = engine_.CreateObject("Privacy Link", &panel);
    Place(link, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {600, 80}, {0, 490});
    Label(link, "Read our privacy policy", 40, {0.2f, 0.35f, 0.85f, 1}, true);
    // Copied into the handler because a click comes after this function has returned. A showPolicy
    // callback takes precedence over the address; with neither, the click does nothing.
    std::string address = settings_.privacyAddress;
    std::function<void()> showPolicy = settings_.showPolicy;
    Engine* engine = &engine_;
    link.AddComponent<UiButton>().AddClickHandler([engine, address, showPolicy] {
        if (showPolicy) return showPolicy();
        if (auto* app = engine->GetServices().Get<AppServices>(); app && !address.empty())
            app->OpenAddress(address);
    });

    // Asked again, the form shows the answer in force: a line above the choices and a ring round it.
    if (choice_) {
        auto& current = engine_.CreateObject("Current Choice", &panel);
        Place(current, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {860, 60}, {0, -200});
        Label(current, *choice_ ? "Your current choice: Consent" : "Your current choice: Do not consent", 34,
              {0.35f, 0.3f, 0.42f, 1}, false);
    }

    auto addChoice = [&](const char* name, const char* caption, float x, Color color, bool consent) {
        // An unanswered choice equals neither true nor false, so the first time no ring is drawn.
        // A stored refusal is still an answer and rings its button.
        if (choice_ == consent) {
            auto& ring = engine_.CreateObject(std::string(name) + " Ring", &panel);
            // Twelve units larger than the button on each side: 400 + 24 by 130 + 24, with the
            // bottom offset at 50 - 12 = 38. It is made before the button, which covers its middle
            // and leaves a border.
            Place(ring, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {424, 154}, {x, -38});
            ring.AddComponent<UiImage>([](UiImage& image) {
                image.color = {1, 0.74f, 0.2f, 1};
                image.cornerRadius = 46;
            });
        }
        auto& button = engine_.CreateObject(name, &panel);
        Place(button, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {400, 130}, {x, -50});
        button.AddComponent<UiImage>([color](UiImage& image) {
            image.color = color;
            image.cornerRadius = 34;
        });
        auto& label = engine_.CreateObject("Text", &button);
        Place(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
        // Room on both sides of the longer caption.
        Label(label, caption, 38, {1, 1, 1, 1}, true);
        // The handler keeps a plain pointer, so the keeper must outlive the form's buttons.
        ConsentKeeper* keeper = this;
        button.AddComponent<UiButton>().AddClickHandler([keeper, consent] { keeper->Answer(consent); });
    };
    addChoice("Do Not Consent", "Do not consent", -215, {0.45f, 0.4f, 0.52f, 1}, false);
    addChoice("Consent", "Consent", 215, {0.3f, 0.62f, 0.36f, 1}, true);
    view_ = Ref<SceneObject>(root);
}

}  // namespace platform
