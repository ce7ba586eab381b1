// A short burst: sparkles fly out from the object's centre and fade while a ring flashes and widens.
// It only animates; whoever made the object destroys it.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace platform {

class SceneObject;
class UiImage;

class ParticleBurst : public Component {
  public:
    std::string sparkleSprite;
    std::string ringSprite;  // optional
    int sparkleCount = 14;
    float lifetimeSeconds = 0.9f;
    float travelUnits = 230;
    float sparkleSizeUnits = 60;
    float ringSizeUnits = 260;
    std::vector<Color> colors{{1.0f, 0.85f, 0.25f, 1}, {1.0f, 0.45f, 0.7f, 1}, {0.45f, 0.9f, 1.0f, 1}};

  protected:
    void OnCreated() override;
    void OnFrame() override;

  private:
    struct Sparkle {
        Ref<SceneObject> object;
        Vec2 direction;
        float spinDegrees;
        float sizeFactor;
    };
    void Animate(float progress);

    std::vector<Sparkle> sparkles_;
    Ref<UiImage> ring_;
    double startSeconds_ = 0;
};

}  // namespace platform
