#include "app/SoundSetup.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/SongSetup.h"
#include "audio/AudioManager.h"
#include "platform/anim/AnimationController.h"
#include "platform/anim/ToggleSprite.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/services/AssetFolder.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "stage/MusicManager.h"
#include "stage/UIControl.h"

using platform::Ref;
using platform::SceneObject;
using platform::Vec2;

namespace {

struct Effect {
    const char* name;
    float volume;
};
// Loud enough to read over the song, the short ones softer so repeated taps do not tire.
constexpr Effect kEffects[] = {{"drop", 0.9f}, {"pop", 0.7f}, {"click", 0.5f}, {"whoosh", 0.6f}};

constexpr float kToggleSize = 112;
constexpr float kToggleTopY = 96;
constexpr float kSoundToggleX = 984;
constexpr float kMusicToggleX = 856;

std::string ArtPath(const std::string& file) { return platform::AssetFile("art", file); }

// A button placed by its centre in the 1080 x 1920 stage area, showing the "on" state of its animation
// controller with one of two pictures. Every launch starts with sound and music on.
platform::UiButton& BuildToggle(platform::Engine& engine, SceneObject& area, const char* name, float centerX,
                                const std::string& onArt, const std::string& offArt) {
    auto& object = engine.CreateObject(name, &area);
    object.AddComponent<platform::UiRect>([centerX](platform::UiRect& rect) {
        rect.SetAnchors({0, 0}, {0, 0});
        rect.pivot = {0.5f, 0.5f};
        rect.sizeDelta = {kToggleSize, kToggleSize};
        rect.anchoredPosition = {centerX, kToggleTopY};
    });
    object.AddComponent<platform::UiImage>([&onArt](platform::UiImage& image) {
        image.sprite = ArtPath(onArt);
        image.preserveAspect = true;
    });
    object.AddComponent<platform::AnimationController>(
        [](platform::AnimationController& controller) { controller.SetBool("on", true); });
    object.AddComponent<platform::ToggleSprite>([&](platform::ToggleSprite& toggle) {
        toggle.onSprite = ArtPath(onArt);
        toggle.offSprite = ArtPath(offArt);
    });
    return object.AddComponent<platform::UiButton>();
}

void PlayEffect(const Ref<AudioManager>& sound, const char* name) {
    if (sound) sound->Play(name, 0.0f);
}

void WirePalette(UIControl& control, const Ref<AudioManager>& sound) {
    Ref<UIControl> controlRef(control);
    for (auto& imageRef : control.draggableImages) {
        if (!imageRef) continue;
        auto* handler = imageRef->Object().GetComponent<platform::PointerHandler>();
        if (!handler) continue;
        auto pressed = std::move(handler->onDown);
        handler->onDown = [pressed, controlRef, sound](const platform::PointerEventData& event) {
            bool wasDragging = controlRef && controlRef->IsDragging();
            if (pressed) pressed(event);
            if (controlRef && !wasDragging && controlRef->IsDragging()) PlayEffect(sound, "pop");
        };
        auto released = std::move(handler->onUp);
        handler->onUp = [released, controlRef, sound](const platform::PointerEventData& event) {
            // EndDrag places the cat when the drag ends over a position.
            bool dropping = controlRef && controlRef->IsDragging() && controlRef->HoveredPosition();
            if (released) released(event);
            if (dropping) PlayEffect(sound, "drop");
        };
    }
}

void WirePositions(UIControl& control, const Ref<AudioManager>& sound) {
    Ref<UIControl> controlRef(control);
    for (size_t j = 0; j < control.validImages.size() && j < control.CatsPositions.size(); ++j) {
        if (!control.validImages[j]) continue;
        auto* handler = control.validImages[j]->Object().GetComponent<platform::PointerHandler>();
        if (!handler) continue;
        Ref<SceneObject> position = control.CatsPositions[j];
        auto clicked = std::move(handler->onClick);
        handler->onClick = [clicked, controlRef, position, sound](const platform::PointerEventData& event) {
            bool sendsCatHome = controlRef && position && controlRef->PlacedCats().Find(*position);
            if (clicked) clicked(event);
            if (sendsCatHome) PlayEffect(sound, "whoosh");
        };
    }
}

void AddButtonEffect(SceneObject& area, const char* buttonName, const Ref<AudioManager>& sound,
                     const char* effect) {
    SceneObject* object = area.FindChild(buttonName);
    auto* button = object ? object->GetComponent<platform::UiButton>() : nullptr;
    if (!button) {
        platform::Log::Warning(std::string("No button ") + buttonName + " to give the " + effect + " effect");
        return;
    }
    button->AddClickHandler([sound, effect] { PlayEffect(sound, effect); });
}

bool CenterOf(platform::Engine& engine, const char* name, Vec2& screenPoint) {
    SceneObject* object = engine.FindByName(name);
    auto* canvas = object ? platform::FindCanvas(*object) : nullptr;
    if (!canvas) return false;
    platform::ScreenRect rect;
    if (!platform::ScreenRectOf(*object, canvas->Camera(), rect)) return false;
    screenPoint = rect.Center();
    return true;
}

}  // namespace

AudioManager* BuildSoundService(platform::Engine& engine, const AppOptions&, SceneObject* parent) {
    std::vector<AudioFile> files;
    for (const Effect& effect : kEffects) {
        platform::ClipPtr clip = LoadEffectClip(effect.name);
        if (!clip) continue;
        AudioFile file;
        file.audioName = effect.name;
        file.audioClip = std::move(clip);
        file.volume = effect.volume;
        files.push_back(std::move(file));
    }
    auto& object = engine.CreateObject("AudioManager", parent);
    return &object.AddComponent<AudioManager>(
        [&files](AudioManager& manager) { manager.audioFiles = std::move(files); });
}

void WireSoundControls(platform::Engine& engine, AudioManager& sound, SceneObject& area, UIControl& control) {
    Ref<AudioManager> soundRef(sound);
    auto& soundButton =
        BuildToggle(engine, area, kSoundToggleName, kSoundToggleX, "icon_sound_on.svg", "icon_sound_off.svg");
    auto& musicButton =
        BuildToggle(engine, area, kMusicToggleName, kMusicToggleX, "icon_music_on.svg", "icon_music_off.svg");
    sound.soundBT = &soundButton.Object();
    sound.musicBT = &musicButton.Object();

    // Muting first keeps the toggle's own click out of a muted mix.
    soundButton.AddClickHandler([soundRef] {
        if (soundRef) soundRef->Mute();
    });
    soundButton.AddClickHandler([soundRef] { PlayEffect(soundRef, "click"); });
    musicButton.AddClickHandler([soundRef] {
        if (soundRef) soundRef->MuteMusic();
    });
    musicButton.AddClickHandler([soundRef] { PlayEffect(soundRef, "click"); });

    WirePalette(control, soundRef);
    WirePositions(control, soundRef);
    AddButtonEffect(area, "ResetButton", soundRef, "whoosh");
    AddButtonEffect(area, "Palette Left", soundRef, "click");
    AddButtonEffect(area, "Palette Right", soundRef, "click");
}

bool SoundToggleCenter(platform::Engine& engine, Vec2& screenPoint) {
    return CenterOf(engine, kSoundToggleName, screenPoint);
}

bool MusicToggleCenter(platform::Engine& engine, Vec2& screenPoint) {
    return CenterOf(engine, kMusicToggleName, screenPoint);
}
