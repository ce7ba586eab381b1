// The scene "zorvikon": the stage with its positions and idle cats, the palette of cats in a scroll view, the
// reset control, the drop effect, the turntable driven by the music loop, and the UIControl that ties them.
#include "app/ZorvikonScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/JamRecorder.h"
#include "app/MixExport.h"
#include "app/SongChoice.h"
#include "app/SongInfo.h"
#include "app/SongSetup.h"
#include "app/SoundSetup.h"
#include "app/StageShare.h"
#include "app/scene/Ads.h"
#include "app/scene/Jam.h"
#include "app/scene/Layout.h"
#include "app/scene/Promo.h"
#include "app/scene/Shell.h"
#include "audio/AudioManager.h"
#include "platform/anim/AngleSwing.h"
#include "platform/anim/AnimationController.h"
#include "platform/anim/IdleBob.h"
#include "platform/anim/ParticleBurst.h"
#include "platform/core/Log.h"
#include "platform/core/Template.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiClip.h"
#include "platform/ui/UiHorizontalLayout.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiText.h"
#include "stage/BeatSpin.h"
#include "stage/DragCopyLook.h"
#include "stage/IdleCatController.h"
#include "stage/MusicManager.h"
#include "stage/PaletteHeader.h"
#include "stage/PaletteScroller.h"
#include "stage/SongBeat.h"
#include "stage/StageKeys.h"
#include "stage/StageToggles.h"
#include "stage/UIControl.h"

using platform::ArtPath;
using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::Template;
using platform::UiImage;
using platform::UiRect;
using platform::Vec2;

namespace {

constexpr int kPositionCount = 5;
constexpr int kMinimumPaletteCats = 8;
constexpr float kPositionWidth = 190;
constexpr float kPositionHeight = 253;  // the cats' 3:4 pictures
constexpr float kStageFloorY = 1330;    // where the cats' feet stand
constexpr float kSlotSize = 190;
constexpr float kSlotSpacing = 18;
constexpr float kPalettePadding = 6;
constexpr int kVisibleTiles = 4;
constexpr float kPaletteViewWidth =
    2 * kPalettePadding + kVisibleTiles * kSlotSize + (kVisibleTiles - 1) * kSlotSpacing;
// Placed cats breathe once a beat, from the song's beat as heard; this is their pace before the song starts.
constexpr float kDanceSeconds = 0.5f;
// The record turns once a bar.
constexpr double kBeatsPerRecordTurn = 4;

const std::array<const char*, 10> kCatLooks = {
    "cat_mango.svg", "cat_noir.svg", "cat_snow.svg", "cat_pixel.svg",  "cat_patch.svg",
    "cat_mocha.svg", "cat_blue.svg", "cat_tux.svg",  "cat_ginger.svg", "cat_cocoa.svg"};

UiImage& AddImage(SceneObject& object, const std::string& art, bool preserveAspect = true) {
    return object.AddComponent<UiImage>([&](UiImage& image) {
        image.sprite = ArtPath(art);
        image.preserveAspect = preserveAspect;
    });
}

platform::UiText& AddText(SceneObject& object, const std::string& text, float fontSize, platform::Color color,
                          float outline = 0) {
    return object.AddComponent<platform::UiText>([&](platform::UiText& label) {
        label.text = text;
        label.fontSize = fontSize;
        label.color = color;
        label.bold = true;
        label.outlineWidth = outline;
        label.outlineColor = {0.17f, 0.11f, 0.23f, 1};
    });
}

// A cat standing in its position's rectangle, feet on the bottom edge, so breathing squashes into the floor;
// the stage light throws its shadow on the floor.
void BuildCatBody(SceneObject& root, const std::string& art) {
    root.AddComponent<UiRect>([](UiRect& rect) {
        rect.Stretch();
        rect.pivot = {0.5f, 1};
    });
    AddImage(root, art).castsShadow = true;
}

Template CatTemplate(int paletteIndex, const std::string& art, Ref<SongBeat> beat) {
    return Template("Cat " + std::to_string(paletteIndex), [art, beat](SceneObject& root) {
        BuildCatBody(root, art);
        root.AddComponent<platform::IdleBob>([&beat](platform::IdleBob& bob) {
            bob.periodSeconds = kDanceSeconds;
            bob.squash = 0.06f;
            bob.swayDegrees = 5;
            bob.beatClock = [beat](double& beats) { return beat && beat->BeatsHeard(beats); };
        });
    });
}

Template IdleCatTemplate() {
    return Template("CAT0_Idle", [](SceneObject& root) {
        root.tag = "CAT0_Idle";
        BuildCatBody(root, "cat_idle.svg");
        root.AddComponent<platform::AnimationController>();
        root.AddComponent<platform::IdleBob>();
        root.AddComponent<IdleCatController>();
    });
}

Template DropEffectTemplate() {
    return Template("DropEffect", [](SceneObject& root) {
        root.AddComponent<UiRect>([](UiRect& rect) {
            // Low on the cat, so the burst's first frame leaves its face clear.
            rect.SetAnchors({0.5f, 0.85f}, {0.5f, 0.85f});
            rect.sizeDelta = {10, 10};
        });
        root.AddComponent<platform::ParticleBurst>([](platform::ParticleBurst& burst) {
            burst.sparkleSprite = ArtPath("sparkle.svg");
            burst.ringSprite = ArtPath("ring.svg");
        });
    });
}

struct Stage {
    std::vector<Ref<SceneObject>> positions;
    std::vector<Ref<UiImage>> hitAreas;
};

Stage BuildStage(Engine& engine, SceneObject& area) {
    Stage stage;
    float gap = (1080.0f - 2 * 60.0f - kPositionCount * kPositionWidth) / (kPositionCount - 1);
    for (int j = 0; j < kPositionCount; ++j) {
        float centerX = 60 + kPositionWidth * 0.5f + static_cast<float>(j) * (kPositionWidth + gap);
        auto& spot = engine.CreateObject("Spot " + std::to_string(j + 1), &area);
        PlaceAt(spot, centerX, kStageFloorY - 6, 250, 84);
        AddImage(spot, "spot.svg", false);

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

struct Palette {
    Ref<SceneObject> content;
    Ref<platform::UiScrollView> scroll;
    Ref<PaletteScroller> scroller;
};

// One tile per cat of the song, each with its cat above its instrument's name.
std::vector<Ref<UiImage>> BuildPaletteSlots(Engine& engine, SceneObject& content, int catCount,
                                            const SongInfo& song) {
    std::vector<Ref<UiImage>> images;
    for (int i = 0; i < catCount; ++i) {
        auto& slot = engine.CreateObject("Palette Slot " + std::to_string(i), &content);
        slot.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {kSlotSize, kSlotSize + 26}; });
        AddImage(slot, "palette_tile.svg", false);

        auto& cat = engine.CreateObject("Palette Cat " + std::to_string(i), &slot);
        // Anchored at the slot's centre with a real size: the dragged copy takes its size from this
        // rectangle. The cat stands above its instrument's name.
        cat.AddComponent<UiRect>([](UiRect& rect) {
            rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            rect.pivot = {0.5f, 0.5f};
            rect.sizeDelta = {kSlotSize - 40, kSlotSize - 34};
            rect.anchoredPosition = {0, -14};
        });
        auto& image = AddImage(cat, kCatLooks[static_cast<size_t>(i) % kCatLooks.size()]);
        images.emplace_back(image);

        auto& label = engine.CreateObject("Palette Label " + std::to_string(i), &slot);
        label.AddComponent<UiRect>([](UiRect& rect) {
            rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            rect.pivot = {0.5f, 0.5f};
            rect.sizeDelta = {kSlotSize - 16, 34};
            rect.anchoredPosition = {0, 84};
        });
        const std::string name =
            static_cast<size_t>(i) < song.instruments.size() ? song.instruments[static_cast<size_t>(i)] : "";
        AddText(label, name, 27, {1, 1, 1, 1}, 2.5f);
    }

    return images;
}

// The palette's panel, scroll view and arrows; its tiles come with the song.
Palette BuildPalette(Engine& engine, SceneObject& area) {
    Palette palette;
    auto& panel = engine.CreateObject("Palette Panel", &area);
    PlaceAt(panel, 540, 1700, 1040, 400);
    AddImage(panel, "palette_panel.svg", false);

    auto& header = engine.CreateObject("Palette Header", &area);
    PlaceAt(header, 540, 1545, 900, 60);
    AddText(header, "Drag a cat onto the stage!", 40, {1, 0.86f, 0.35f, 1}, 3);

    // Exactly kVisibleTiles whole tiles wide, so a view resting on a tile's edge shows no part of another.
    auto& view = engine.CreateObject("Palette Scroll", &area);
    PlaceAt(view, 540, 1715, kPaletteViewWidth, 250);
    auto& scroll = view.AddComponent<platform::UiScrollView>();
    palette.scroll = Ref<platform::UiScrollView>(scroll);

    auto& content = engine.CreateObject("Palette Content", &view);
    content.AddComponent<UiRect>([](UiRect& rect) {
        rect.SetAnchors({0, 0.5f}, {0, 0.5f});
        rect.pivot = {0, 0.5f};
        rect.sizeDelta = {0, 240};
    });
    content.AddComponent<platform::UiHorizontalLayout>([](platform::UiHorizontalLayout& layout) {
        layout.spacing = kSlotSpacing;
        layout.paddingLeft = kPalettePadding;
        layout.paddingRight = kPalettePadding;
        layout.fitWidth = true;
    });
    scroll.content = Ref<SceneObject>(content);
    palette.content = Ref<SceneObject>(content);

    auto addArrow = [&](const char* name, const char* art, float centerX) -> UiImage& {
        auto& arrow = engine.CreateObject(name, &area);
        PlaceAt(arrow, centerX, 1715, 96, 96);
        auto& image = AddImage(arrow, art);
        arrow.AddComponent<platform::UiButton>();
        return image;
    };
    UiImage& left = addArrow("Palette Left", "arrow_left.svg", 68);
    UiImage& right = addArrow("Palette Right", "arrow_right.svg", 1012);
    auto& scroller = view.AddComponent<PaletteScroller>([&](PaletteScroller& s) {
        s.scroll = palette.scroll;
        s.tileUnits = kSlotSize + kSlotSpacing;
        s.leftArrow = Ref<UiImage>(left);
        s.rightArrow = Ref<UiImage>(right);
    });
    Ref<PaletteScroller> scrollerRef(scroller);
    palette.scroller = scrollerRef;
    left.Object().GetComponent<platform::UiButton>()->AddClickHandler([scrollerRef] {
        if (scrollerRef) scrollerRef->Step(-1);
    });
    right.Object().GetComponent<platform::UiButton>()->AddClickHandler([scrollerRef] {
        if (scrollerRef) scrollerRef->Step(1);
    });
    // A horizontal drag anywhere on the panel around the tiles scrolls it as a drag on the view does.
    panel.AddComponent<platform::PointerHandler>([&](platform::PointerHandler& h) {
        Ref<platform::UiScrollView> target = palette.scroll;
        h.onDown = [target](const platform::PointerEventData& e) {
            if (target) target->OnPointerDown(e);
        };
        h.onDrag = [target](const platform::PointerEventData& e) {
            if (target) target->OnPointerDrag(e);
        };
        h.onUp = [target](const platform::PointerEventData& e) {
            if (target) target->OnPointerUp(e);
        };
    });
    return palette;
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

// What a song brings to the stage: its music loop on the record slot (with the beat the cats and the record
// follow), and the palette's tiles and cats.
struct SongParts {
    Ref<SceneObject> recordSlot;
    Ref<SceneObject> paletteContent;
    Ref<PaletteScroller> scroller;
    Ref<UIControl> control;
};

void BindPaletteImages(const std::vector<Ref<UiImage>>& images, Ref<UIControl> controlRef) {
    for (const auto& imageRef : images) {
        UiImage* image = imageRef.Get();
        image->Object().AddComponent<platform::PointerHandler>(
            [controlRef, image](platform::PointerHandler& h) {
                h.onDown = [controlRef, image](const platform::PointerEventData&) {
                    if (controlRef) controlRef->StartDrag(image);
                };
                h.onUp = [controlRef](const platform::PointerEventData&) {
                    if (controlRef) controlRef->EndDrag();
                };
            });
    }
}

MusicManager* MountSong(Engine& engine, const SongParts& parts, const SongLayers& layers) {
    Engine::BuildScope scope(engine);
    SceneObject* slot = parts.recordSlot.Get();
    SceneObject* content = parts.paletteContent.Get();
    UIControl* control = parts.control.Get();
    if (!slot || !content || !control) return nullptr;
    SongInfo song;
    MusicManager* music = BuildMusicLoop(engine, layers, slot, &song);
    auto& songBeat = music->Object().AddComponent<SongBeat>([&](SongBeat& b) {
        b.music = Ref<MusicManager>(music);
        b.tempoBpm = song.tempoBpm;
    });
    Ref<SongBeat> beat(songBeat);
    platform::Log::Info("Song tempo: " + std::to_string(static_cast<int>(std::lround(song.tempoBpm))) +
                        " BPM" + (song.tempoFromMetadata ? "" : " (estimated from the pass length)"));
    if (music->uiAnimationObject) {
        AddImage(*music->uiAnimationObject, "record.svg");
        // After the loop's own turning, so on the beat wins while the song plays.
        music->uiAnimationObject->AddComponent<BeatSpin>([&beat](BeatSpin& spin) {
            spin.beat = beat;
            spin.beatsPerTurn = kBeatsPerRecordTurn;
        });
    }

    int catCount = std::max(1, static_cast<int>(music->tracks.size()));
    catCount = std::min(catCount, static_cast<int>(kMaxSongLayers));
    for (auto* tile : content->GetTransform().Children())
        if (!tile->IsMarkedForDestroy()) engine.Destroy(*tile);
    std::vector<Ref<UiImage>> images = BuildPaletteSlots(engine, *content, catCount, song);
    control->CatsPrefabs.clear();
    for (int i = 0; i < catCount; ++i)
        control->CatsPrefabs.push_back(
            CatTemplate(i, kCatLooks[static_cast<size_t>(i) % kCatLooks.size()], beat));
    control->draggableImages = images;
    control->musicManager = Ref<MusicManager>(music);
    BindPaletteImages(images, parts.control);
    if (parts.scroller) parts.scroller->ShowTile(0);
    return music;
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

void BuildScene(Engine& engine, const AppOptions& options) {
    Engine::BuildScope scope(engine);
    BuildStageLight(engine);
    AudioManager* sound = BuildSoundService(engine, options, nullptr);

    auto& canvasObject = engine.CreateObject("Stage Canvas");
    auto& canvas =
        canvasObject.AddComponent<platform::Canvas>([](platform::Canvas& c) { c.fitInside = true; });

    // Everything is laid out in the 1080 x 1920 reference area, centred on wider or taller screens.
    auto& area = engine.CreateObject("Stage Area", &canvasObject);
    area.AddComponent<UiRect>([](UiRect& rect) { rect.sizeDelta = {1080, 1920}; });
    // What the stage draws stays on it: a drop's sparkles never fly out onto the bars beside a wide screen.
    area.AddComponent<platform::UiClip>();

    auto& background = engine.CreateObject("Background", &area);
    PlaceAt(background, 540, 960, 1080, 1920);
    AddImage(background, "stage_background.svg", false);

    auto& title = engine.CreateObject("Title", &area);
    PlaceAt(title, 540, 390, 640, 146);
    AddImage(title, "title_plate.svg");
    auto& titleText = engine.CreateObject("Title Text", &title);
    titleText.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(); });
    AddText(titleText, "CAT STAGE", 78, {1, 1, 1, 1}, 5);

    auto& songObject = engine.CreateObject("SongChoice");
    auto& songChoice =
        songObject.AddComponent<SongChoice>([](SongChoice& c) { c.builtIns = BuiltInSongs(); });
    Ref<SongChoice> songRef(songChoice);
    SceneObject& recordSlot = BuildTurntable(engine, area, songRef);

    Stage stage = BuildStage(engine, area);
    Palette palette = BuildPalette(engine, area);

    auto& reset = engine.CreateObject("ResetButton", &area);
    PlaceAt(reset, 960, 1000, 130, 130);
    AddImage(reset, "icon_reset.svg");
    auto& resetButton = reset.AddComponent<platform::UiButton>();

    // Saves the cats on stage as a mix, across from the reset control.
    auto& exportObject = engine.CreateObject(kExportButtonName, &area);
    PlaceAt(exportObject, 120, 1000, 130, 130);
    AddImage(exportObject, "icon_export.svg");
    Engine* enginePtr = &engine;
    exportObject.AddComponent<platform::UiButton>().AddClickHandler(
        [enginePtr] { ExportFromControl(*enginePtr); });

    BuildShareControl(engine, area);
    BuildRecordControl(engine, area);

    auto& hint = engine.CreateObject("Stage Hint", &area);
    // Between the tiles and the panel's inner border, light enough to read.
    PlaceAt(hint, 540, 1851, 860, 34);
    AddText(hint, "Tap a cat on stage to send it home", 28, {0.93f, 0.9f, 1, 1}, 2);

    // Behind the dragged copy (which is made later under the same canvas): a soft light.
    auto& halo = engine.CreateObject("Drag Glow", &canvasObject);
    halo.AddComponent<UiRect>([](UiRect& rect) {
        rect.pivot = {0.5f, 0.5f};
        rect.sizeDelta = {200, 200};
    });
    AddImage(halo, "drag_glow.svg", false);
    halo.SetActive(false);

    auto& controlObject = engine.CreateObject("UIControl", &canvasObject);
    auto& control = controlObject.AddComponent<UIControl>([&](UIControl& c) {
        c.validImages = stage.hitAreas;
        c.canvas = Ref<platform::Canvas>(canvas);
        c.CatsPositions = stage.positions;
        c.idlePrefab = IdleCatTemplate();
        c.particleEffect = DropEffectTemplate();
    });
    Ref<UIControl> controlRef(control);
    SongParts parts{Ref<SceneObject>(recordSlot), palette.content, palette.scroller, controlRef};
    songChoice.mount = [enginePtr, parts](const SongLayers& layers) {
        return MountSong(*enginePtr, parts, layers);
    };
    songChoice.MountFirst(options.song, options.tracksDir);
    controlObject.AddComponent<DragCopyLook>([&](DragCopyLook& look) {
        look.control = controlRef;
        look.halo = Ref<SceneObject>(halo);
    });
    if (SceneObject* header = area.FindChild("Palette Header")) {
        header->AddComponent<PaletteHeader>([&](PaletteHeader& h) {
            h.control = controlRef;
            h.text = Ref<platform::UiText>(header->GetComponent<platform::UiText>());
        });
    }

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
    if (sound) BuildSoundToggles(engine, *sound, area);
    BuildPlayerControls(engine, area, sound, control);
    BuildShell(engine, options);
    BuildAds(engine, options);
    BuildSongPicker(engine, songRef);
    BuildPromo(engine, options);
    AddShellClickSounds(engine);
}

}  // namespace

void RegisterZorvikonScene(platform::Engine& engine, const AppOptions& options) {
    engine.RegisterScene(kMainSceneName, [options](platform::Engine& e) { BuildScene(e, options); });
}
