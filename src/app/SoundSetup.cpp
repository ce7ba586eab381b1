#include "app/SoundSetup.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/SongSetup.h"
#include "app/StageQueries.h"
#include "audio/AudioManager.h"
#include "platform/anim/AnimationController.h"
#include "platform/anim/ToggleSprite.h"
#include "platform/core/SceneObject.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "stage/StageSounds.h"

using platform::ArtPath;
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
    auto& soundButton =
        BuildToggle(engine, area, kSoundToggleName, kSoundToggleX, "icon_sound_on.svg", "icon_sound_off.svg");
    auto& musicButton =
        BuildToggle(engine, area, kMusicToggleName, kMusicToggleX, "icon_music_on.svg", "icon_music_off.svg");
    sound.soundBT = &soundButton.Object();
    sound.musicBT = &musicButton.Object();
    WireStageSounds(sound, area, control, soundButton, musicButton);
}

bool SoundToggleCenter(platform::Engine& engine, Vec2& screenPoint) {
    return NamedObjectCenter(engine, kSoundToggleName, screenPoint);
}

bool MusicToggleCenter(platform::Engine& engine, Vec2& screenPoint) {
    return NamedObjectCenter(engine, kMusicToggleName, screenPoint);
}
