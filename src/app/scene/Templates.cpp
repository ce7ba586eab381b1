#include "app/scene/Templates.h"

#include "app/scene/StageArt.h"
#include "platform/anim/AnimationController.h"
#include "platform/anim/IdleBob.h"
#include "platform/anim/ParticleBurst.h"
#include "platform/ui/UiRect.h"
#include "stage/IdleCatController.h"

using platform::ArtPath;
using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::Template;
using platform::UiImage;
using platform::UiRect;

namespace {

// Placed cats breathe once a beat, from the song's beat as heard; this is their pace before the song starts.
constexpr float kDanceSeconds = 0.5f;

// A cat standing in its position's rectangle, feet on the bottom edge, so breathing squashes into the floor;
// the stage light throws its shadow on the floor.
void BuildCatBody(SceneObject& root, const std::string& art) {
    root.AddComponent<UiRect>([](UiRect& rect) {
        rect.Stretch();
        rect.pivot = {0.5f, 1};
    });
    AddImage(root, art).castsShadow = true;
}

}  // namespace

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
