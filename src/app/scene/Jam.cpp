#include "app/scene/Jam.h"

#include "app/ConfigFile.h"
#include "app/JamRecorder.h"
#include "app/StageShare.h"
#include "app/scene/Layout.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

using platform::Engine;
using platform::SceneObject;

namespace {

// The stage's round buttons: 130 units across, in the column of the export and reset controls.
constexpr float kRoundButtonSize = 130;
constexpr float kUpperButtonRowY = 855;

platform::UiButton& RoundButton(Engine& engine, SceneObject& area, const char* name, float centerX,
                                const char* art) {
    auto& object = engine.CreateObject(name, &area);
    PlaceAt(object, centerX, kUpperButtonRowY, kRoundButtonSize, kRoundButtonSize);
    object.AddComponent<platform::UiImage>([art](platform::UiImage& image) {
        image.sprite = platform::ArtPath(art);
        image.preserveAspect = true;
    });
    return object.AddComponent<platform::UiButton>();
}

}  // namespace

void BuildShareControl(Engine& engine, SceneObject& area) {
    Engine* enginePtr = &engine;
    RoundButton(engine, area, kShareButtonName, 960, "icon_share.svg").AddClickHandler([enginePtr] {
        CopyStageCode(*enginePtr);
    });
}

void BuildRecordControl(Engine& engine, SceneObject& area) {
    auto& button = RoundButton(engine, area, kRecordButtonName, 120, "icon_record.svg");
    auto& time = engine.CreateObject(kRecordTimeName, &area);
    PlaceAt(time, 150, kUpperButtonRowY - 100, 240, 56);
    auto& text = time.AddComponent<platform::UiText>([](platform::UiText& label) {
        label.text = "REC 0:00";
        label.fontSize = 40;
        label.bold = true;
        label.color = {1, 0.22f, 0.25f, 1};
        label.outlineWidth = 3;
        label.outlineColor = {0.17f, 0.11f, 0.23f, 1};
    });
    time.SetActive(false);

    platform::SoundFileFormat format = platform::SoundFileFormat::Mp3;
    if (auto* config = engine.GetServices().Get<AppConfig>())
        platform::SoundFileFormatFor("jam." + config->scene.jamFormat, format);
    auto& jam = engine.CreateObject("JamRecorder").AddComponent<JamRecorder>([&](JamRecorder& recorder) {
        recorder.format = format;
        recorder.timeLabel = platform::Ref<platform::UiText>(text);
        recorder.button = platform::Ref<platform::UiImage>(button.Object().GetComponent<platform::UiImage>());
    });
    platform::Ref<JamRecorder> jamRef(jam);
    button.AddClickHandler([jamRef] {
        if (jamRef) jamRef->Toggle();
    });
}
