#include "app/SoundSetup.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/SongSetup.h"
#include "app/StageQueries.h"
#include "app/scene/Ads.h"
#include "app/scene/Shell.h"
#include "app/scene/StageNames.h"
#include "audio/AudioEvent.h"
#include "audio/AudioManager.h"
#include "platform/anim/AnimationController.h"
#include "platform/anim/ToggleSprite.h"
#include "platform/core/SceneObject.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"

using platform::ArtPath;
using platform::SceneObject;
using platform::Vec2;

namespace {

constexpr const char* kClickSound = "click";
// Soft, so repeated taps do not tire and the song stays in front.
constexpr float kClickVolume = 0.5f;

// The shell's buttons that click, by name (a path below the first object's name where it is nested). The
// settings panel's sound and music toggles press the stage's toggles, so they click through those.
constexpr const char* kClickingButtons[][2] = {
    {kSoundToggleName, ""},
    {kMusicToggleName, ""},
    {"ResetButton", ""},
    {kExportButtonName, ""},
    {kMoreGamesButtonName, ""},
    {kSettingsButtonName, ""},
    {kSettingsPanelName, "Card/Close"},
};

constexpr float kToggleSize = 112;
constexpr float kToggleTopY = 96;
constexpr float kSoundToggleX = 984;
constexpr float kMusicToggleX = 856;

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

}  // namespace

AudioManager* BuildSoundService(platform::Engine& engine, const AppOptions&, SceneObject* parent) {
    std::vector<AudioFile> files;
    if (platform::ClipPtr clip = LoadEffectClip(kClickSound)) {
        AudioFile file;
        file.audioName = kClickSound;
        file.audioClip = std::move(clip);
        file.volume = kClickVolume;
        files.push_back(std::move(file));
    }
    auto& object = engine.CreateObject("AudioManager", parent);
    return &object.AddComponent<AudioManager>(
        [&files](AudioManager& manager) { manager.audioFiles = std::move(files); });
}

void BuildSoundToggles(platform::Engine& engine, AudioManager& sound, SceneObject& area) {
    auto& soundButton =
        BuildToggle(engine, area, kSoundToggleName, kSoundToggleX, "icon_sound_on.svg", "icon_sound_off.svg");
    auto& musicButton =
        BuildToggle(engine, area, kMusicToggleName, kMusicToggleX, "icon_music_on.svg", "icon_music_off.svg");
    sound.soundBT = &soundButton.Object();
    sound.musicBT = &musicButton.Object();
    platform::Ref<AudioManager> soundRef(sound);
    soundButton.AddClickHandler([soundRef] {
        if (soundRef) soundRef->Mute();
    });
    musicButton.AddClickHandler([soundRef] {
        if (soundRef) soundRef->MuteMusic();
    });
}

void AddClickSound(SceneObject& button) {
    button.AddComponent<AudioEvent>([](AudioEvent& trigger) {
        trigger.Audio = kClickSound;
        trigger.Event = AudioEvent::Events::OnClick;
    });
}

void AddShellClickSounds(platform::Engine& engine) {
    for (const auto& [name, path] : kClickingButtons) {
        SceneObject* object = engine.FindByName(name);
        if (object && *path) object = object->FindChild(path);
        // A scene built without the ads or the sound service lacks some of them.
        if (object && object->GetComponent<platform::UiButton>()) AddClickSound(*object);
    }
}

bool SoundToggleCenter(platform::Engine& engine, Vec2& screenPoint) {
    return NamedObjectCenter(engine, kSoundToggleName, screenPoint);
}

bool MusicToggleCenter(platform::Engine& engine, Vec2& screenPoint) {
    return NamedObjectCenter(engine, kMusicToggleName, screenPoint);
}
