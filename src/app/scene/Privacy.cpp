/*
 * Shows the policy text shipped with the program in a panel on a canvas of its own. The panel is
 * built once, hidden, and the text is read from its file at that time; showing and hiding only
 * switch the panel's active state. The calls find the panel by name each time, so before it is
 * built they do nothing and it counts as not showing. Wheel, drag and keys merely change a scroll
 * offset, which PolicyScroller limits and applies to the text once a frame.
 */
#include "app/scene/Privacy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/ConfigFile.h"
#include "app/scene/Layout.h"
#include "platform/core/KeptComponent.h"
#include "platform/core/Log.h"
#include "platform/input/KeyInput.h"
#include "platform/services/AssetFolder.h"
#include "platform/services/FileAccess.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerTarget.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiText.h"
#include "shell/ZorvikManager.h"

using platform::Color;
using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiRect;

namespace {

constexpr const char* kCanvasName = "Privacy Policy Canvas";
// Over the consent form's layer (1100) when the form's link opens it; otherwise over the scene and the fader
// (950), under the toasts (975) and the ad layer (1000).
constexpr int kOverConsentOrder = 1150;
constexpr int kInSceneOrder = 960;
constexpr std::size_t kMaxPolicyBytes = 64 * 1024;
constexpr float kPolicyFontSize = 36;
constexpr float kWheelStepUnits = 90;
constexpr float kKeyStepUnits = 120;
const Color kPlate{0.13f, 0.07f, 0.24f, 0.98f};

// A failed read is logged and gives a readable message in place of the policy, so the panel still
// opens and points to the online copy.
std::string ReadPolicy() {
    const std::string path = platform::AssetFile("text", kPrivacyPolicyFile);
    platform::FileRead file = platform::ReadFileCapped(path, kMaxPolicyBytes);
    if (file.ok) return std::string(file.bytes.begin(), file.bytes.end());
    platform::Log::Warning("Could not read the privacy policy " + path + ": " + file.error);
    return "The privacy policy could not be read from the program's files. It is online at the address "
           "below.";
}

// Scrolls the policy's text up and down inside its view: the wheel, a drag, and the Up and Down keys. The
// text's rectangle is kept as tall as the text is drawn, so the scroll ends where the text does.
class PolicyScroller : public platform::Component, public platform::PointerTarget {
  public:
    Ref<SceneObject> text;
    // How far the text is moved up, in layout units; 0 shows its beginning. It may lie out of
    // range until the next Fit.
    float offsetUnits = 0;

    // Adds without a limit, as the text's height is known only in Fit. Positive units move towards
    // the end of the text.
    void ScrollBy(float units) { offsetUnits += units; }
    // The limit found by the last Fit, and 0 before the first one.
    float MaxOffsetUnits() const { return maxOffsetUnits_; }

    // A drag is counted from the offset at the press, not from event to event, so rounding doesn't
    // add up along the way.
    void OnPointerDown(const platform::PointerEventData&) override { dragStartUnits_ = offsetUnits; }
    void OnPointerDrag(const platform::PointerEventData& event) override {
        // The scale is 0 until the first Fit, and a drag before that is ignored. At 2 pixels per
        // unit, dragging up by 100 pixels gives a difference of -100 and raises the offset by 50,
        // so the text follows the finger.
        if (pixelsPerUnit_ > 0)
            offsetUnits = dragStartUnits_ - (event.screenPosition.y - event.pressPosition.y) / pixelsPerUnit_;
    }

  protected:
    // Keys are read before Fit, so a step past either end is cut back in the same frame and never
    // drawn.
    void OnFrame() override {
        if (auto* keys = GetEngine().GetServices().Get<platform::KeyInput>()) {
            if (keys->WasPressed(platform::Key::Down)) ScrollBy(kKeyStepUnits);
            if (keys->WasPressed(platform::Key::Up)) ScrollBy(-kKeyStepUnits);
        }
        Fit();
    }

  private:
    // Measures the text as it is drawn now, derives the scroll limit, and places the text's
    // rectangle. It runs every frame because the window's size and the scale can change while the
    // policy is open.
    void Fit() {
        auto* textObject = text.Get();
        auto* label = textObject ? label_.Of(*textObject) : nullptr;
        auto* rect = textObject ? rect_.Of(*textObject) : nullptr;
        auto* measure = GetEngine().GetServices().Get<platform::TextMeasure>();
        auto* canvas = path_.CanvasOf(Object());
        platform::UiFrame frame;
        // If something needed is missing, the values of the last fit stay in force.
        if (!label || !rect || !measure || !canvas || !path_.ResolveFrame(Object(), canvas->Camera(), frame))
            return;
        platform::ScreenRect view = platform::FrameToScreen(frame, canvas->Camera());
        // The frame's own scale is part of the conversion, so drags and heights stay right when
        // the view is drawn smaller or larger than the layout.
        pixelsPerUnit_ = canvas->Camera().pixelsPerUnit * frame.scale.y;
        if (pixelsPerUnit_ <= 0 || view.width < 1) return;
        // The text is measured at a whole pixel size, at least 1. A font size of 36 at 0.5 pixels
        // per unit is measured at 18.
        int pixelSize = std::max(1, static_cast<int>(std::lround(label->fontSize * pixelsPerUnit_)));
        // The view's width in pixels goes into the measurement because it decides where lines
        // wrap, and so how tall the text becomes.
        platform::Vec2 drawn = measure->Pixels(label->text, label->bold, pixelSize, 0,
                                               std::max(1, static_cast<int>(view.width)));
        float contentUnits = drawn.y / pixelsPerUnit_ + 4;
        // Content of 3004 units in a view of 1220 can scroll by 1784. Text shorter than the view
        // gives 0 and doesn't scroll.
        maxOffsetUnits_ = std::max(0.0f, contentUnits - frame.size.y);
        // Must follow the new limit: when a resize makes the text shorter, this pulls the offset
        // back to its end.
        offsetUnits = std::clamp(offsetUnits, 0.0f, maxOffsetUnits_);
        // The rectangle hangs from the view's top edge and takes its full width, so a negative y
        // moves the text up. These values are written on every fit and replace others set on this
        // rectangle.
        rect->SetAnchors({0, 0}, {1, 0});
        rect->pivot = {0.5f, 0};
        rect->sizeDelta = {0, contentUnits};
        rect->anchoredPosition = {0, -offsetUnits};
    }

    float dragStartUnits_ = 0;
    float pixelsPerUnit_ = 0;
    float maxOffsetUnits_ = 0;
    // Fitted every frame the policy shows: its lookups are found once and kept.
    platform::KeptComponent<platform::UiText> label_;
    platform::KeptComponent<UiRect> rect_;
    platform::CanvasPath path_;
};

platform::UiText& Label(SceneObject& object, const std::string& text, float size, Color color, bool bold) {
    return object.AddComponent<platform::UiText>([&](platform::UiText& label) {
        label.text = text;
        label.fontSize = size;
        label.color = color;
        label.bold = bold;
    });
}

// Plates let presses through by default. The backdrop and the card ask for blocking, so a press
// beside the policy doesn't reach what lies under it.
platform::UiImage& Plate(SceneObject& object, Color color, float cornerRadius, bool blocks = false) {
    return object.AddComponent<platform::UiImage>([&](platform::UiImage& image) {
        image.color = color;
        image.cornerRadius = cornerRadius;
        image.blocksPointer = blocks;
    });
}

void BuildCloseButton(Engine& engine, SceneObject& card) {
    auto& close = engine.CreateObject("Close", &card);
    PlaceAt(close, 865, 95, 104, 104);
    Plate(close, {1, 0.93f, 0.8f, 1}, 52);
    auto& face = engine.CreateObject("Face", &close);
    // An inset of 7 on each side turns the 104-unit disc into a 90-unit face, and the radii 52 and
    // 45 are half of those. Both stay circles only while sizes and radii change together.
    face.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(7); });
    Plate(face, {0.93f, 0.36f, 0.45f, 1}, 45);
    auto& cross = engine.CreateObject("Cross", &face);
    cross.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(); });
    Label(cross, "\u2715", 50, {1, 1, 1, 1}, true);
    close.AddComponent<platform::UiButton>().AddClickHandler([&engine] { HidePrivacyPolicy(engine); });
}

void BuildPolicyView(Engine& engine, SceneObject& card) {
    auto& view = engine.CreateObject(kPrivacyPolicyViewName, &card);
    PlaceAt(view, 470, 790, 840, 1220);
    auto& text = engine.CreateObject(kPrivacyPolicyTextName, &view);
    // Left without a size or place, which PolicyScroller sets when it fits the text.
    text.AddComponent<UiRect>();
    auto& label = Label(text, ReadPolicy(), kPolicyFontSize, {0.93f, 0.9f, 1, 1}, false);
    // Has to stay on, as PolicyScroller measures the text wrapped to the view's width.
    label.wrap = true;
    label.align = platform::TextAlign::Left;
    auto& scroller =
        view.AddComponent<PolicyScroller>([&](PolicyScroller& s) { s.text = Ref<SceneObject>(text); });
    Ref<PolicyScroller> scrollerRef(scroller);
    // The scroll view clips the text to the view and hands the wheel on; the text never scrolls sideways.
    view.AddComponent<platform::UiScrollView>([&](platform::UiScrollView& scroll) {
        scroll.content = Ref<SceneObject>(text);
        scroll.onWheel = [scrollerRef](float notches) {
            // Two notches move the text by 180 units; Fit applies the limit afterwards.
            if (scrollerRef) scrollerRef->ScrollBy(notches * kWheelStepUnits);
        };
    });
}

// The online copy's address under the text; a tap opens it in the browser.
void BuildOnlineAddress(Engine& engine, SceneObject& card) {
    const AppConfig* config = engine.GetServices().Get<AppConfig>();
    // Used for the label only. The tap goes through the manager and doesn't hand it this address.
    const std::string address = config ? config->links.privacyPolicy : std::string();
    auto& line = engine.CreateObject("Online Line", &card);
    PlaceAt(line, 470, 1450, 840, 50);
    Label(line, "Also online at", 32, {0.85f, 0.8f, 1, 0.85f}, false);
    auto& link = engine.CreateObject("Online Address", &card);
    PlaceAt(link, 470, 1530, 840, 90);
    Plate(link, {0.3f, 0.45f, 0.85f, 1}, 28);
    auto& text = engine.CreateObject("Label", &link);
    text.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(12); });
    Label(text, address.empty() ? "(no address configured)" : address, 34, {1, 1, 1, 1}, true);
    link.AddComponent<platform::UiButton>().AddClickHandler([] {
        // The manager is looked up at the tap, so the button can be built before the manager
        // exists and does nothing without it.
        if (auto* manager = Zorvikon::Framework::ZorvikManager::Instance.Get()) manager->PrivacyPolicy();
    });
}

// A panel marked for destruction can still be found by its name, but counts as gone here, so it is
// neither shown, hidden nor reported as showing.
SceneObject* Panel(Engine& engine) {
    SceneObject* panel = engine.FindByName(kPrivacyPolicyPanelName);
    return panel && !panel->IsMarkedForDestroy() ? panel : nullptr;
}

}  // namespace

// Call once, before the policy is first shown. The names and nesting used here also form the path
// by which ShowPrivacyPolicy finds the scroller.
void BuildPrivacyPolicyPanel(Engine& engine) {
    auto& canvas = engine.CreateObject(kCanvasName);
    canvas.AddComponent<platform::Canvas>([](platform::Canvas& c) {
        c.fitInside = true;
        c.sortOrder = kInSceneOrder;
    });
    auto& panel = engine.CreateObject(kPrivacyPolicyPanelName, &canvas);
    panel.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(); });
    Plate(panel, {0.03f, 0.02f, 0.07f, 0.75f}, 0, true);
    auto& area = engine.CreateObject("Privacy Policy Area", &panel);
    // The full layout's size, so that the card can be placed in layout coordinates. What lies
    // inside the card is measured from the card's own top-left corner.
    area.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1080, 1920}; });
    auto& card = engine.CreateObject("Card", &area);
    PlaceAt(card, 540, 960, 940, 1660);
    Plate(card, kPlate, 56, true);
    auto& title = engine.CreateObject("Title", &card);
    PlaceAt(title, 440, 95, 700, 100);
    Label(title, "Privacy policy", 70, {1, 0.86f, 0.35f, 1}, true);
    BuildCloseButton(engine, card);
    BuildPolicyView(engine, card);
    BuildOnlineAddress(engine, card);
    panel.SetActive(false);
}

void ShowPrivacyPolicy(Engine& engine, bool overConsentForm) {
    SceneObject* panel = Panel(engine);
    if (!panel) return;
    // Set on each showing, so a policy opened from the consent form doesn't keep its high layer
    // when it is next opened from the scene.
    if (auto* canvas = platform::FindCanvas(*panel))
        canvas->sortOrder = overConsentForm ? kOverConsentOrder : kInSceneOrder;
    // Puts the text back to its beginning before the panel appears. The path must match the names
    // given while building; otherwise the policy opens where it was last left.
    if (auto* view = panel->FindChild(std::string("Privacy Policy Area/Card/") + kPrivacyPolicyViewName))
        if (auto* scroller = view->GetComponent<PolicyScroller>()) scroller->offsetUnits = 0;
    panel->SetActive(true);
}

bool PrivacyPolicyShowing(Engine& engine) {
    SceneObject* panel = Panel(engine);
    // Looks at the panel's own active state, which the show and hide calls set.
    return panel && panel->IsActiveSelf();
}

void HidePrivacyPolicy(Engine& engine) {
    if (SceneObject* panel = Panel(engine)) panel->SetActive(false);
}
