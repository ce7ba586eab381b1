#include "app/scene/Jam.h"

#include "app/StageShare.h"
#include "app/scene/Layout.h"
#include "platform/services/AssetPaths.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"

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
