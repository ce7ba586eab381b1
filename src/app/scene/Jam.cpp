/*
 * Builds the controls for sharing, recording and choosing a song, and leaves the work to
 * CopyStageCode, JamRecorder and SongChoice. The handlers hold Refs to the recorder and the song
 * choice and test them on each tap, so a tap does nothing once its target is gone. The song
 * picker's buttons only ask for a selection; its title and buttons are redrawn by the callback set
 * on SongChoice.
 */
#include "app/scene/Jam.h"

#include <functional>
#include <string>

#include "app/ConfigFile.h"
#include "app/JamRecorder.h"
#include "app/SongChoice.h"
#include "app/StageShare.h"
#include "app/scene/Ads.h"
#include "app/scene/Layout.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"

using platform::Engine;
using platform::SceneObject;

namespace {

// The stage's round buttons: 130 units across, in the column of the export and reset controls.
constexpr float kRoundButtonSize = 130;
// Shared by the share and record controls so that they stand level; the running time is placed
// relative to it.
constexpr float kUpperButtonRowY = 855;

// Returns the button without a handler, which the caller adds. The callers' centres, 120 and 960,
// lie equally far from the two sides of the 1080-unit layout.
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
    // The handler keeps a plain pointer, so the engine must outlive the button.
    Engine* enginePtr = &engine;
    RoundButton(engine, area, kShareButtonName, 960, "icon_share.svg").AddClickHandler([enginePtr] {
        CopyStageCode(*enginePtr);
    });
}

void BuildRecordControl(Engine& engine, SceneObject& area) {
    auto& button = RoundButton(engine, area, kRecordButtonName, 120, "icon_record.svg");
    auto& time = engine.CreateObject(kRecordTimeName, &area);
    // Centred at 150 rather than over the button at 120: the 240-unit label then spans 30 to 270
    // instead of starting right at the layout's edge.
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

    // Mp3 stands when there is no configuration. The configured format is looked up by a file
    // name, so "wav" is passed on as "jam.wav".
    platform::SoundFileFormat format = platform::SoundFileFormat::Mp3;
    if (auto* config = engine.GetServices().Get<AppConfig>())
        platform::SoundFileFormatFor("jam." + config->scene.jamFormat, format);
    // The recorder sits on an object of its own without a parent, while the label and the button
    // image it is given belong to the area.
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

namespace {

SceneObject& PickerButton(Engine& engine, SceneObject& parent, const char* name, const std::string& caption,
                          float centerX, float width, std::function<void()> onClick) {
    auto& button = engine.CreateObject(name, &parent);
    // 60 is the middle of the picker's 120-unit band. The corner radius of 45 set below is half
    // the height of 90, which makes the ends fully round; change the two together.
    PlaceAt(button, centerX, 60, width, 90);
    button.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0.3f, 0.45f, 0.85f, 1};
        plate.cornerRadius = 45;
    });
    auto& label = engine.CreateObject("Caption", &button);
    label.AddComponent<platform::UiRect>([](platform::UiRect& rect) { rect.Stretch(); });
    label.AddComponent<platform::UiText>([&caption](platform::UiText& text) {
        text.text = caption;
        text.fontSize = 40;
        text.bold = true;
        text.color = {1, 1, 1, 1};
    });
    button.AddComponent<platform::UiButton>().AddClickHandler(std::move(onClick));
    return button;
}

}  // namespace

void BuildSongPicker(Engine& engine, platform::Ref<SongChoice> songChoice) {
    SceneObject* panel = engine.FindByName(kSettingsPanelName);
    // Without the settings panel or a song choice no picker is built.
    if (!panel || !songChoice) return;
    // A band of its own above the settings card.
    auto& band = engine.CreateObject(kSongPickerName, panel);
    PlaceAt(band, 540, 212, 900, 120);
    band.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0.13f, 0.07f, 0.24f, 0.96f};
        plate.cornerRadius = 36;
    });
    auto& title = engine.CreateObject("Song Title", &band);
    PlaceAt(title, 450, 60, 560, 90);
    auto& titleText = title.AddComponent<platform::UiText>([](platform::UiText& text) {
        text.fontSize = 44;
        text.bold = true;
        text.color = {1, 0.86f, 0.35f, 1};
    });
    // Makes the click handler for one direction, -1 or 1. The handler holds its own copy of the
    // Ref, as it outlives this function.
    auto step = [songChoice](int direction) {
        return [songChoice, direction] {
            // The list is tested on each tap, because an empty one would make the remainder below
            // divide by zero.
            if (!songChoice || songChoice->builtIns.empty()) return;
            auto count = static_cast<int>(songChoice->builtIns.size());
            int from = songChoice->IsBuiltIn() ? songChoice->BuiltInIndex() : 0;
            // The remainder of a negative number is negative in C++, so count is added before the
            // second remainder. With 5 songs, a step back from 0 gives -1, then 4, the last song;
            // a step forward from 4 gives 0.
            songChoice->SelectBuiltIn(static_cast<size_t>(((from + direction) % count + count) % count));
        };
    };
    auto& previous = PickerButton(engine, band, "Song Previous", "\u2039", 70, 100, step(-1));
    auto& next = PickerButton(engine, band, "Song Next", "\u203A", 830, 100, step(1));
    // This button spans 540 to 860 in the band and overlaps the next arrow at 780 to 880, so the
    // two must not be shown together; the show function below sees to that.
    auto& builtIn =
        PickerButton(engine, band, kBuiltInSongButtonName, "Built-in song", 700, 320, [songChoice] {
            if (songChoice) songChoice->SelectBuiltIn(0);
        });
    platform::Ref<platform::UiText> titleRef(titleText);
    platform::Ref<SceneObject> previousRef(previous), nextRef(next), builtInRef(builtIn), titleObject(title);
    // Sets the whole picker from the song choice's present state, so it can run at any time and
    // more than once. It tests its Refs because SongChoice keeps it and may outlive the panel.
    auto show = [songChoice, titleRef, previousRef, nextRef, builtInRef, titleObject] {
        if (!songChoice || !titleRef) return;
        bool own = !songChoice->IsBuiltIn();
        titleRef->text = songChoice->Title();
        // Own loops: their name on the left, the way back on the right.
        titleObject->GetTransform().localPosition.x = own ? -150 : 0;
        previousRef->SetActive(!own);
        nextRef->SetActive(!own);
        builtInRef->SetActive(own);
    };
    // The assignment replaces a callback set earlier. The direct call after it fills in the title
    // and buttons for the song that is already chosen.
    songChoice->onSwitched = show;
    show();
}
