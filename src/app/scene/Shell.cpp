#include "app/scene/Shell.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/ConfigFile.h"
#include "app/scene/Layout.h"
#include "app/scene/SceneContext.h"
#include "platform/core/KeptComponent.h"
#include "platform/core/Template.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/services/AppServices.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "shell/DebugManager.h"
#include "shell/FPSCounter.h"
#include "shell/PopMessage.h"
#include "shell/QualityManager.h"
#include "shell/ZorvikFader.h"
#include "shell/ZorvikManager.h"

using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiRect;
using platform::Vec2;
using Zorvikon::Framework::ZorvikManager;

namespace {

constexpr int kShellCanvasOrder = 10;
// Above every canvas of the scene (the ad-loading overlay is the highest, at 900); the ad network's and the
// consent form's own layers (1000, 1100) stand for the phone's native views, which the scene never covers.
constexpr int kFaderCanvasOrder = 950;
// A message must be read whatever is up, the loading screen and a fade included; only the phone's own
// screens come over it.
constexpr int kToastCanvasOrder = 975;
constexpr platform::Color kToastColor{0.13f, 0.07f, 0.24f, 0.92f};
constexpr platform::Color kToastTextColor{1, 0.9f, 0.45f, 1};

platform::UiText& AddLabel(SceneObject& object, const std::string& text, float fontSize,
                           platform::Color color) {
    object.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(12); });
    return object.AddComponent<platform::UiText>([&](platform::UiText& label) {
        label.text = text;
        label.fontSize = fontSize;
        label.color = color;
        label.bold = true;
    });
}

constexpr float kToastFontSize = 52;
constexpr float kToastMinFontSize = 30;
// The widest a toast may be: the stage column less a margin on each side.
constexpr float kToastMaxWidth = 1000;
constexpr float kToastPaddingX = 44;
constexpr float kToastPaddingY = 30;

// Sizes the toast's plate to its text: one line when it fits, else two lines at the widest the column
// allows, else a smaller size until two lines hold it. Measured at the pixels the text is drawn at.
class ToastFit : public platform::Component {
  public:
    Ref<platform::UiText> text;

  protected:
    void OnFirstFrame() override { Fit(); }
    void OnFrame() override { Fit(); }

  private:
    void Fit() {
        auto* label = text.Get();
        auto* measure = GetEngine().GetServices().Get<platform::TextMeasure>();
        auto* plate = plate_.Of(Object());
        auto* canvas = path_.CanvasOf(Object());
        if (!label || !measure || !plate || !canvas) return;
        platform::UiFrame frame;
        if (!path_.ResolveFrame(Object(), canvas->Camera(), frame)) return;
        float pixelsPerUnit = canvas->Camera().pixelsPerUnit * frame.scale.y;
        if (pixelsPerUnit <= 0) return;
        if (label->text == fittedText_ && pixelsPerUnit == fittedScale_) return;
        fittedText_ = label->text;
        fittedScale_ = pixelsPerUnit;

        const float maxText = kToastMaxWidth - 2 * kToastPaddingX;
        const int wrapPixels = static_cast<int>(maxText * pixelsPerUnit);
        float size = kToastFontSize;
        platform::Vec2 box{0, 0};
        bool wrap = false;
        for (;; size = std::max(kToastMinFontSize, size - 4)) {
            int pixels = std::max(1, static_cast<int>(std::lround(size * pixelsPerUnit)));
            platform::Vec2 line = measure->Pixels(label->text, label->bold, pixels);
            float lineHeight = measure->LinePixels(label->bold, pixels);
            if (line.x <= wrapPixels) {
                box = line;
                wrap = false;
                break;
            }
            platform::Vec2 wrapped = measure->Pixels(label->text, label->bold, pixels, 0, wrapPixels);
            wrap = true;
            box = wrapped;
            if ((wrapped.x <= wrapPixels && wrapped.y <= 2 * lineHeight + 1) || size <= kToastMinFontSize)
                break;
        }
        label->fontSize = size;
        label->wrap = wrap;
        platform::Vec2 units{box.x / pixelsPerUnit, box.y / pixelsPerUnit};
        plate->sizeDelta = {std::min(kToastMaxWidth, units.x + 2 * kToastPaddingX),
                            units.y + 2 * kToastPaddingY};
        // A wrapped text is drawn from its rectangle's top: the rectangle is exactly the text's height.
        if (auto* textRect = label->Object().GetComponent<UiRect>()) {
            textRect->SetAnchors({0, 0.5f}, {1, 0.5f});
            textRect->pivot = {0.5f, 0.5f};
            textRect->sizeDelta = {-2 * kToastPaddingX, units.y + 2};
            textRect->anchoredPosition = {0, 0};
        }
    }

    std::string fittedText_;
    float fittedScale_ = 0;
    // Asked every frame the toast shows: found once and kept.
    platform::KeptComponent<UiRect> plate_;
    platform::CanvasPath path_;
};

// A rounded dark plate with a bright rim of text; the message is set on its "Text" child, and the plate
// grows with it.
platform::Template ToastTemplate() {
    return platform::Template("PopUp", [](SceneObject& root) {
        root.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {820, 150}; });
        root.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
            plate.color = kToastColor;
            plate.cornerRadius = 40;
        });
        auto& text = root.GetEngine().CreateObject("Text", &root);
        auto& label = AddLabel(text, "", kToastFontSize, kToastTextColor);
        root.AddComponent<ToastFit>([&](ToastFit& fit) { fit.text = Ref<platform::UiText>(label); });
    });
}

void BuildManager(Engine& engine, const AppConfig& config, const SceneContext& context) {
    auto& object = engine.CreateObject("ZorvikManager");
    object.AddComponent<ZorvikManager>([&](ZorvikManager& manager) {
        manager.interstitial_freq = config.scene.interstitial_freq;
        manager.SHOWFPS = config.scene.SHOWFPS || context.options.showFps;
        manager.zorvikConfig = config.zorvikConfig;
        manager.soundBT = Ref<SceneObject>(engine.FindByName(context.soundToggleName));
        manager.MusicBT = Ref<SceneObject>(engine.FindByName(context.musicToggleName));
    });
}

void BuildMoreGamesButton(Engine& engine, SceneObject& area) {
    auto& object = engine.CreateObject(kMoreGamesButtonName, &area);
    // On the settings button's line and of its height, above the gold rail.
    PlaceAt(object, 170, 96, 290, 96);
    object.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0.98f, 0.55f, 0.2f, 1};
        plate.cornerRadius = 30;
    });
    auto& label = engine.CreateObject("Label", &object);
    AddLabel(label, "MORE GAMES", 32, {1, 1, 1, 1});
    // The ribbon opens only when the network is there, otherwise the toast says why not; an open ribbon
    // always closes.
    object.AddComponent<platform::UiButton>().AddClickHandler([] {
        auto* manager = ZorvikManager::Instance.Get();
        if (manager && (manager->open || manager->CheckInternet(true))) manager->MoreGamesButtonSwitch();
    });
}

void BuildDebugDisplay(Engine& engine, SceneObject& area, const SceneSettings& settings) {
    auto& display = engine.CreateObject("fpsQuality", &area);
    PlaceAt(display, 150, 34, 280, 52);
    display.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0, 0, 0, 0.55f};
        plate.cornerRadius = 14;
    });
    auto addText = [&](const char* name, float left, float width,
                       platform::Color color) -> platform::UiText& {
        auto& object = engine.CreateObject(name, &display);
        object.AddComponent<UiRect>([left, width](UiRect& rect) {
            rect.SetAnchors({0, 0}, {0, 1});
            rect.pivot = {0, 0.5f};
            rect.sizeDelta = {width, 0};
            rect.anchoredPosition = {left, 0};
        });
        return object.AddComponent<platform::UiText>([color](platform::UiText& text) {
            text.fontSize = 30;
            text.color = color;
            text.bold = true;
            text.align = platform::TextAlign::Left;
        });
    };
    addText("FPS Label", 14, 70, {0.7f, 0.7f, 0.8f, 1}).text = "FPS";
    auto& fpsText = addText("FPS", 84, 70, {0.5f, 1, 0.55f, 1});
    addText("Quality Label", 150, 60, {0.7f, 0.7f, 0.8f, 1}).text = "Q";
    auto& qualityText = addText("Quality", 182, 60, {1, 0.85f, 0.4f, 1});

    auto& panel = engine.CreateObject("DebugPanel", &area);
    PlaceAt(panel, 300, 265, 560, 180);  // below the top row of buttons, so it covers none of them
    panel.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0.05f, 0.03f, 0.1f, 0.9f};
        plate.cornerRadius = 24;
        plate.blocksPointer = true;
    });
    auto& resetObject = engine.CreateObject("ResetPreferences", &panel);
    resetObject.AddComponent<UiRect>([](UiRect& rect) {
        rect.sizeDelta = {440, 100};
        rect.anchoredPosition = {0, 0};
    });
    resetObject.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0.85f, 0.22f, 0.3f, 1};
        plate.cornerRadius = 24;
    });
    auto& resetLabel = engine.CreateObject("Label", &resetObject);
    AddLabel(resetLabel, "RESET PREFERENCES", 32, {1, 1, 1, 1});
    auto& resetButton = resetObject.AddComponent<platform::UiButton>();
    panel.SetActive(false);

    auto& governor = engine.CreateObject("QualityManager");
    governor.AddComponent<FPSCounter>([&](FPSCounter& counter) {
        counter.updateInterval = settings.updateInterval;
        counter.theText = Ref<platform::UiText>(fpsText);
    });
    governor.AddComponent<QualityManager>(
        [&](QualityManager& quality) { quality.qualityUIText = Ref<platform::UiText>(qualityText); });

    auto& debugObject = engine.CreateObject("DebugManager");
    auto& debug = debugObject.AddComponent<DebugManager>([&](DebugManager& manager) {
        manager.fpsQuality = Ref<SceneObject>(display);
        manager.debugPanel = Ref<SceneObject>(panel);
    });
    Ref<DebugManager> debugRef(debug);
    resetButton.AddClickHandler([debugRef] {
        if (debugRef) debugRef->Reset();
    });
    // A tap on the display opens and closes the panel, as F3 does.
    display.AddComponent<platform::UiButton>().AddClickHandler([debugRef] {
        if (debugRef) debugRef->ToggleDebugPanel();
    });
}

void BuildFader(Engine& engine, const SceneSettings& settings) {
    auto& canvasObject = engine.CreateObject("Fader Canvas");
    canvasObject.AddComponent<platform::Canvas>(
        [](platform::Canvas& canvas) { canvas.sortOrder = kFaderCanvasOrder; });
    auto& fader = engine.CreateObject("ZorvikFader", &canvasObject);
    fader.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(); });
    fader.AddComponent<ZorvikFader>([&](ZorvikFader& f) {
        f.triggerEvent = static_cast<ZorvikFader::Events>(settings.triggerEvent);
        f.fadeType = static_cast<ZorvikFader::FadeType>(settings.fadeType);
        f.duration = settings.duration;
        f.waitTime = settings.waitTime;
        f.fadeColor = {settings.fadeColor[0], settings.fadeColor[1], settings.fadeColor[2],
                       settings.fadeColor[3]};
    });
}

// A page that no browser could open is named in a toast, so the player can still find it.
void SayWhenNothingOpensAPage(Engine& engine) {
    auto* app = engine.GetServices().Get<platform::AppServices>();
    if (!app) return;
    app->onCannotOpen = [](const std::string& address) {
        PopMessage::ShowOnInstance(kNoBrowserText + address);
    };
}

}  // namespace

void BuildShell(Engine& engine, const SceneContext& context) {
    // Tests may build the scene without the core set-up: then the built-in defaults apply.
    AppConfig defaults;
    const AppConfig* config = engine.GetServices().Get<AppConfig>();
    if (!config) config = &defaults;
    const SceneSettings& scene = config->scene;
    BuildManager(engine, *config, context);

    auto& canvasObject = engine.CreateObject(kShellCanvasName);
    canvasObject.AddComponent<platform::Canvas>([](platform::Canvas& canvas) {
        canvas.fitInside = true;
        canvas.sortOrder = kShellCanvasOrder;
    });
    auto& area = engine.CreateObject("Shell Area", &canvasObject);
    area.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1080, 1920}; });

    BuildMoreGamesButton(engine, area);

    auto& toastCanvas = engine.CreateObject(kToastCanvasName);
    toastCanvas.AddComponent<platform::Canvas>([](platform::Canvas& canvas) {
        canvas.fitInside = true;
        canvas.sortOrder = kToastCanvasOrder;
    });
    auto& toastArea = engine.CreateObject("Toast Area", &toastCanvas);
    toastArea.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1080, 1920}; });
    auto& toast = engine.CreateObject("PopMessage", &toastArea);
    PlaceAt(toast, 540, 1180, 820, 150);
    toast.AddComponent<PopMessage>([](PopMessage& message) { message.popup_prefab = ToastTemplate(); });
    SayWhenNothingOpensAPage(engine);

    if (!engine.GetServices().Get<platform::GraphicsSettings>())
        engine.GetServices().Set(std::make_shared<platform::GraphicsSettings>());
    BuildDebugDisplay(engine, area, scene);
    BuildFader(engine, scene);
}

platform::SceneObject* AddDebugPanelButton(Engine& engine, const std::string& name,
                                           const std::string& caption, std::function<void()> onClick) {
    constexpr float kRowUnits = 140;  // a 100-unit button and the 40 units above it
    SceneObject* panel = engine.FindByName("DebugPanel");
    auto* panelRect = panel ? panel->GetComponent<UiRect>() : nullptr;
    if (!panelRect) return nullptr;
    // The panel grows downwards by one row; what it held keeps its place on the screen.
    panelRect->sizeDelta.y += kRowUnits;
    panelRect->anchoredPosition.y += kRowUnits / 2;
    for (auto* child : panel->GetTransform().Children())
        if (auto* rect = child->GetComponent<UiRect>()) rect->anchoredPosition.y -= kRowUnits / 2;

    Engine::BuildScope scope(engine);
    auto& object = engine.CreateObject(name, panel);
    object.AddComponent<UiRect>([&](UiRect& rect) {
        rect.sizeDelta = {440, 100};
        rect.anchoredPosition = {0, panelRect->sizeDelta.y / 2 - 90};  // 40 units above the bottom edge
    });
    object.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0.3f, 0.45f, 0.85f, 1};
        plate.cornerRadius = 24;
    });
    auto& label = engine.CreateObject("Label", &object);
    AddLabel(label, caption, 32, {1, 1, 1, 1});
    object.AddComponent<platform::UiButton>().AddClickHandler(std::move(onClick));
    return &object;
}
