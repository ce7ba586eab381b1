// The scene "zorvikon", assembled part by part: the stage with its positions and idle cats, the turntable,
// the reset and export controls, and the UIControl that ties them to the palette (scene/Palette), the song
// (scene/SongMount) and the templates (scene/Templates); then the player's controls, the shell, the ads and
// the promotion (scene/*), which take what they need from a SceneContext.
#include "app/ZorvikonScene.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/AdSetup.h"
#include "app/JamRecorder.h"
#include "app/MixExport.h"
#include "app/SongChoice.h"
#include "app/SongSetup.h"
#include "app/SoundSetup.h"
#include "app/StageShare.h"
#include "app/scene/Ads.h"
#include "app/scene/Jam.h"
#include "app/scene/Layout.h"
#include "app/scene/Palette.h"
#include "app/scene/Promo.h"
#include "app/scene/SceneContext.h"
#include "app/scene/Shell.h"
#include "app/scene/SongMount.h"
#include "app/scene/StageArt.h"
#include "app/scene/Templates.h"
#include "audio/AudioManager.h"
#include "platform/anim/AngleSwing.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiClip.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"
#include "stage/DragCopyLook.h"
#include "stage/MusicManager.h"
#include "stage/PaletteHeader.h"
#include "stage/StageKeys.h"
#include "stage/StageToggles.h"
#include "stage/UIControl.h"

using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiImage;
using platform::UiRect;
using platform::Vec2;

namespace {

constexpr int kPositionCount = 5;
constexpr float kPositionWidth = 190;
constexpr float kPositionHeight = 253;  // the cats' 3:4 pictures
constexpr float kStageFloorY = 1330;    // where the cats' feet stand

struct Stage {
    std::vector<Ref<SceneObject>> positions;
    std::vector<Ref<UiImage>> hitAreas;
};

Stage BuildStage(Engine& engine, SceneObject& area) {
    Stage stage;
    float gap = (1080.0f - 2 * 60.0f - kPositionCount * kPositionWidth) / (kPositionCount - 1);
    auto centerOf = [gap](int j) {
        return 60 + kPositionWidth * 0.5f + static_cast<float>(j) * (kPositionWidth + gap);
    };
    // Every spot comes before every position: a spot is a mark on the floor, under any cat that reaches over
    // it from the next position, and a row of marks that never moves is drawn once with the stage behind it.
    for (int j = 0; j < kPositionCount; ++j) {
        auto& spot = engine.CreateObject("Spot " + std::to_string(j + 1), &area);
        PlaceAt(spot, centerOf(j), kStageFloorY - 6, 250, 84);
        AddImage(spot, "spot.svg", false);
    }
    for (int j = 0; j < kPositionCount; ++j) {
        float centerX = centerOf(j);
        auto& position = engine.CreateObject("Position " + std::to_string(j + 1), &area);
        PlaceAt(position, centerX, kStageFloorY - kPositionHeight * 0.5f, kPositionWidth, kPositionHeight,
                {0.5f, 1});
        stage.positions.emplace_back(position);
    }
    // Hit areas come after the positions so nothing drawn later covers them; they are invisible.
    for (int j = 0; j < kPositionCount; ++j) {
        auto& hit = engine.CreateObject("Hit Area " + std::to_string(j + 1), &area);
        UiRect& positionRect = *stage.positions[static_cast<size_t>(j)]->GetComponent<UiRect>();
        float centerX = positionRect.anchoredPosition.x;
        // As wide as the spacing of the positions allows, so neighbouring hit areas never overlap.
        PlaceAt(hit, centerX, kStageFloorY - kPositionHeight * 0.5f + 10,
                std::min(kPositionWidth + 10, kPositionWidth + gap - 1), kPositionHeight + 60);
        auto& image = hit.AddComponent<UiImage>([](UiImage& im) { im.color = {1, 1, 1, 0}; });
        stage.hitAreas.emplace_back(image);
    }
    return stage;
}

// The turntable with its arm; the record in its slot comes with the song. Returns the slot.
SceneObject& BuildTurntable(Engine& engine, SceneObject& area, Ref<SongChoice> songChoice) {
    auto& deck = engine.CreateObject("Turntable", &area);
    PlaceAt(deck, 540, 720, 600, 500);
    AddImage(deck, "turntable_deck.svg", false).castsShadow = true;

    auto& slot = engine.CreateObject("Record Slot", &area);
    PlaceAt(slot, 500, 720, 430, 430);

    auto& arm = engine.CreateObject("Record Arm", &area);
    // Pivot on the arm's base so it swings about it.
    PlaceAt(arm, 795, 685, 150, 350, {60.0f / 180.0f, 60.0f / 420.0f});
    AddImage(arm, "record_arm.svg", false);
    arm.AddComponent<platform::AngleSwing>([songChoice](platform::AngleSwing& swing) {
        swing.condition = [songChoice] {
            MusicManager* music = songChoice ? songChoice->Music() : nullptr;
            return music && music->IsMusicPlaying();
        };
        swing.onDegrees = -35;
        swing.offDegrees = 0;
        swing.degreesPerSecond = 70;
    });
    return slot;
}

// The song's own switch on the music button, and the stage's keys.
void BuildPlayerControls(Engine& engine, SceneObject& area, AudioManager* sound, UIControl& control) {
    Ref<AudioManager> soundRef(sound);
    auto toggleSound = [soundRef] {
        if (soundRef) soundRef->Mute();
    };
    auto& object = engine.CreateObject("PlayerControls", &area);
    auto& toggles = object.AddComponent<StageToggles>(
        [&](StageToggles& t) { t.musicButton = Ref<SceneObject>(area.FindChild(kMusicToggleName)); });
    if (SceneObject* musicButton = area.FindChild(kMusicToggleName)) {
        if (auto* button = musicButton->GetComponent<platform::UiButton>()) {
            Ref<StageToggles> togglesRef(toggles);
            // After MuteMusic, so the picture ends showing the song's state.
            button->AddClickHandler([togglesRef] {
                if (togglesRef) togglesRef->ToggleSong();
            });
        }
    }
    Engine* enginePtr = &engine;
    object.AddComponent<StageKeys>([&](StageKeys& keys) {
        keys.control = Ref<UIControl>(control);
        keys.toggleSound = toggleSound;
        keys.copyStageCode = [enginePtr] { CopyStageCode(*enginePtr); };
        keys.pasteStageCode = [enginePtr] { PasteStageCode(*enginePtr); };
        keys.toggleRecording = [enginePtr] {
            if (auto* jam = enginePtr->FindFirst<JamRecorder>()) jam->Toggle();
        };
    });
}

// The stage light, high above the front of the stage; it casts shadows while the quality level has them.
void BuildStageLight(Engine& engine) {
    auto& services = engine.GetServices();
    auto* settings = services.Get<platform::GraphicsSettings>();
    if (!settings) settings = &services.Set(std::make_shared<platform::GraphicsSettings>());
    platform::Light light;
    light.name = "Stage Light";
    light.positionReference = {540, 120};
    light.shadows = settings->Current().shadows;
    settings->Lights() = {light};
}

// The stage's canvas with its 1080 x 1920 reference area.
struct StageCanvas {
    SceneObject& object;
    platform::Canvas& canvas;
    SceneObject& area;
};

StageCanvas BuildStageCanvas(Engine& engine) {
    auto& canvasObject = engine.CreateObject("Stage Canvas");
    auto& canvas =
        canvasObject.AddComponent<platform::Canvas>([](platform::Canvas& c) { c.fitInside = true; });

    // Everything is laid out in the 1080 x 1920 reference area, centred on wider or taller screens.
    auto& area = engine.CreateObject("Stage Area", &canvasObject);
    area.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1080, 1920}; });
    // What the stage draws stays on it: a drop's sparkles never fly out onto the bars beside a wide screen.
    area.AddComponent<platform::UiClip>();
    return {canvasObject, canvas, area};
}

// The stage's background and the title plate.
void BuildBackdrop(Engine& engine, SceneObject& area) {
    auto& background = engine.CreateObject("Background", &area);
    PlaceAt(background, 540, 960, 1080, 1920);
    AddImage(background, "stage_background.svg", false);

    auto& title = engine.CreateObject("Title", &area);
    PlaceAt(title, 540, 390, 640, 146);
    AddImage(title, "title_plate.svg");
    auto& titleText = engine.CreateObject("Title Text", &title);
    titleText.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(); });
    AddText(titleText, "CAT STAGE", 78, {1, 1, 1, 1}, 5);
}

SongChoice& BuildSongChoice(Engine& engine) {
    auto& songObject = engine.CreateObject("SongChoice");
    return songObject.AddComponent<SongChoice>([](SongChoice& c) { c.builtIns = BuiltInSongs(); });
}

platform::UiButton& BuildResetControl(Engine& engine, SceneObject& area) {
    auto& reset = engine.CreateObject("ResetButton", &area);
    PlaceAt(reset, 960, 1000, 130, 130);
    AddImage(reset, "icon_reset.svg");
    return reset.AddComponent<platform::UiButton>();
}

// Saves the cats on stage as a mix, across from the reset control.
void BuildExportControl(Engine& engine, SceneObject& area) {
    auto& exportObject = engine.CreateObject(kExportButtonName, &area);
    PlaceAt(exportObject, 120, 1000, 130, 130);
    AddImage(exportObject, "icon_export.svg");
    Engine* enginePtr = &engine;
    exportObject.AddComponent<platform::UiButton>().AddClickHandler(
        [enginePtr] { ExportFromControl(*enginePtr); });
}

void BuildStageHint(Engine& engine, SceneObject& area) {
    auto& hint = engine.CreateObject("Stage Hint", &area);
    // Between the tiles and the panel's inner border, light enough to read.
    PlaceAt(hint, 540, 1851, 860, 34);
    AddText(hint, "Tap a cat on stage to send it home", 28, {0.93f, 0.9f, 1, 1}, 2);
}

// Behind the dragged copy (which is made later under the same canvas): a soft light.
SceneObject& BuildDragGlow(Engine& engine, SceneObject& canvasObject) {
    auto& halo = engine.CreateObject("Drag Glow", &canvasObject);
    halo.AddComponent<UiRect>([](UiRect& rect) {
        rect.pivot = {0.5f, 0.5f};
        rect.sizeDelta = {200, 200};
    });
    AddImage(halo, "drag_glow.svg", false);
    halo.SetActive(false);
    return halo;
}

// The UIControl that ties the stage, the palette and the song together, with the first song mounted.
UIControl& BuildStageControl(Engine& engine, const StageCanvas& stageCanvas, const Stage& stage,
                             const Palette& palette, SceneObject& recordSlot, SceneObject& halo,
                             SongChoice& songChoice, const AppOptions& options) {
    auto& controlObject = engine.CreateObject("UIControl", &stageCanvas.object);
    auto& control = controlObject.AddComponent<UIControl>([&](UIControl& c) {
        c.validImages = stage.hitAreas;
        c.canvas = Ref<platform::Canvas>(stageCanvas.canvas);
        c.CatsPositions = stage.positions;
        c.idlePrefab = IdleCatTemplate();
        c.particleEffect = DropEffectTemplate();
    });
    Ref<UIControl> controlRef(control);
    Engine* enginePtr = &engine;
    SongParts parts{Ref<SceneObject>(recordSlot), palette.content, palette.scroller, controlRef};
    songChoice.mount = [enginePtr, parts](const SongLayers& layers) {
        return MountSong(*enginePtr, parts, layers);
    };
    songChoice.MountFirst(options.song, options.tracksDir);
    controlObject.AddComponent<DragCopyLook>([&](DragCopyLook& look) {
        look.control = controlRef;
        look.halo = Ref<SceneObject>(halo);
    });
    if (SceneObject* header = stageCanvas.area.FindChild("Palette Header")) {
        header->AddComponent<PaletteHeader>([&](PaletteHeader& h) {
            h.control = controlRef;
            h.text = Ref<platform::UiText>(header->GetComponent<platform::UiText>());
        });
    }
    return control;
}

// An idle cat on each position; a click on a position's hit area sends its cat home, and reset clears them.
void BindStage(Engine& engine, const Stage& stage, UIControl& control, platform::UiButton& resetButton) {
    Ref<UIControl> controlRef(control);
    for (auto& position : stage.positions) control.idlePrefab.Instantiate(engine, position.Get());

    for (size_t j = 0; j < stage.hitAreas.size(); ++j) {
        Ref<SceneObject> position = stage.positions[j];
        stage.hitAreas[j]->Object().AddComponent<platform::PointerHandler>(
            [controlRef, position](platform::PointerHandler& h) {
                h.onClick = [controlRef, position](const platform::PointerEventData&) {
                    if (controlRef && position) controlRef->OnPositionClicked(position.Get());
                };
            });
    }
    resetButton.AddClickHandler([controlRef] {
        if (controlRef) controlRef->ResetPositions();
    });
}

void BuildScene(Engine& engine, const AppOptions& options) {
    Engine::BuildScope scope(engine);
    BuildStageLight(engine);
    AudioManager* sound = BuildSoundService(engine, options, nullptr);
    StageCanvas stageCanvas = BuildStageCanvas(engine);
    SceneObject& area = stageCanvas.area;
    BuildBackdrop(engine, area);
    SongChoice& songChoice = BuildSongChoice(engine);
    SceneObject& recordSlot = BuildTurntable(engine, area, Ref<SongChoice>(songChoice));
    Stage stage = BuildStage(engine, area);
    Palette palette = BuildPalette(engine, area);
    platform::UiButton& resetButton = BuildResetControl(engine, area);
    BuildExportControl(engine, area);
    BuildShareControl(engine, area);
    BuildRecordControl(engine, area);
    BuildStageHint(engine, area);
    SceneObject& halo = BuildDragGlow(engine, stageCanvas.object);
    UIControl& control =
        BuildStageControl(engine, stageCanvas, stage, palette, recordSlot, halo, songChoice, options);
    BindStage(engine, stage, control, resetButton);
    if (sound) BuildSoundToggles(engine, *sound, area);
    BuildPlayerControls(engine, area, sound, control);
    SceneContext context{options, kMainSceneName, kSoundToggleName, kMusicToggleName, AddClickSound};
    BuildShell(engine, context);
    InstallAdServices(engine, options);
    BuildAds(engine, context);
    BuildSongPicker(engine, Ref<SongChoice>(songChoice));
    BuildPromo(engine, context);
    AddShellClickSounds(engine);
}

}  // namespace

void RegisterZorvikonScene(platform::Engine& engine, const AppOptions& options) {
    engine.RegisterScene(kMainSceneName, [options](platform::Engine& e) { BuildScene(e, options); });
}
