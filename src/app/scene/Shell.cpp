#include "app/scene/Shell.h"

#include <memory>
#include <string>

#include "app/ConfigFile.h"
#include "app/SoundSetup.h"
#include "platform/core/Template.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "shell/PopMessage.h"
#include "shell/ZorvikManager.h"

using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiRect;
using platform::Vec2;
using Zorvikon::Framework::ZorvikManager;

namespace {

constexpr int kShellCanvasOrder = 10;
constexpr platform::Color kToastColor{0.13f, 0.07f, 0.24f, 0.92f};
constexpr platform::Color kToastTextColor{1, 0.9f, 0.45f, 1};

// A rectangle placed by its centre in the 1080 x 1920 layout, measured from the top-left corner.
UiRect& PlaceAt(SceneObject& object, float centerX, float centerY, float width, float height) {
    return object.AddComponent<UiRect>([&](UiRect& rect) {
        rect.SetAnchors({0, 0}, {0, 0});
        rect.pivot = {0.5f, 0.5f};
        rect.sizeDelta = {width, height};
        rect.anchoredPosition = {centerX, centerY};
    });
}

platform::UiText& AddLabel(SceneObject& object, const std::string& text, float fontSize,
                           platform::Color color) {
    object.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(12); });
    return object.AddComponent<platform::UiText>([&](platform::UiText& label) {
        label.text = text;
        label.fontSize = fontSize;
        label.color = color;
        label.bold = true;
        label.wrap = true;
    });
}

// A rounded dark plate with a bright rim of text; the message is set on its "Text" child.
platform::Template ToastTemplate() {
    return platform::Template("PopUp", [](SceneObject& root) {
        root.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {820, 150}; });
        root.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
            plate.color = kToastColor;
            plate.cornerRadius = 40;
        });
        auto& text = root.GetEngine().CreateObject("Text", &root);
        AddLabel(text, "", 52, kToastTextColor);
    });
}

void BuildManager(Engine& engine, const AppConfig& config, const AppOptions& options) {
    auto& object = engine.CreateObject("ZorvikManager");
    object.AddComponent<ZorvikManager>([&](ZorvikManager& manager) {
        manager.interstitial_freq = config.scene.interstitial_freq;
        manager.SHOWFPS = config.scene.SHOWFPS || options.showFps;
        manager.zorvikConfig = config.zorvikConfig;
        manager.soundBT = Ref<SceneObject>(engine.FindByName(kSoundToggleName));
        manager.MusicBT = Ref<SceneObject>(engine.FindByName(kMusicToggleName));
    });
}

void BuildMoreGamesButton(Engine& engine, SceneObject& area) {
    auto& object = engine.CreateObject(kMoreGamesButtonName, &area);
    PlaceAt(object, 150, 96, 240, 96);
    object.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0.98f, 0.55f, 0.2f, 1};
        plate.cornerRadius = 30;
    });
    auto& label = engine.CreateObject("Label", &object);
    AddLabel(label, "MORE GAMES", 32, {1, 1, 1, 1});
    // The ribbon opens only when the network is there; otherwise the toast says why not.
    object.AddComponent<platform::UiButton>().AddClickHandler([] {
        if (ZorvikManager::Instance) ZorvikManager::Instance->CheckInternet(true);
    });
}

}  // namespace

void BuildShell(Engine& engine, const AppOptions& options) {
    // Tests may build the scene without the core set-up: then the built-in defaults apply.
    AppConfig defaults;
    const AppConfig* config = engine.GetServices().Get<AppConfig>();
    BuildManager(engine, config ? *config : defaults, options);

    auto& canvasObject = engine.CreateObject(kShellCanvasName);
    canvasObject.AddComponent<platform::Canvas>([](platform::Canvas& canvas) {
        canvas.fitInside = true;
        canvas.sortOrder = kShellCanvasOrder;
    });
    auto& area = engine.CreateObject("Shell Area", &canvasObject);
    area.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1080, 1920}; });

    BuildMoreGamesButton(engine, area);

    auto& toast = engine.CreateObject("PopMessage", &area);
    PlaceAt(toast, 540, 1180, 820, 150);
    toast.AddComponent<PopMessage>([](PopMessage& message) { message.popup_prefab = ToastTemplate(); });
}
