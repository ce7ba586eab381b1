// A minimal contact layer: axis-aligned boxes in the stage plane. When two volumes begin to overlap, both
// objects hear it: as a trigger overlap if either volume is a trigger zone, otherwise as a solid contact when
// at least one of them is a moving body.
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace platform {

class ContactVolume : public Component {
  public:
    Vec2 size{1, 1};         // box size before the object's world scale, centred on its world position
    bool isTrigger = false;  // overlaps without blocking
    bool isBody = true;      // takes part in solid contacts

    // World-space box: min and max corners.
    void Bounds(Vec2& min, Vec2& max) const;

  protected:
    void OnEnabled() override;
};

// Engine service that checks every enabled volume once per frame, before the components' steps.
class ContactSystem {
  public:
    static ContactSystem& For(Engine& engine);
    void Check(Engine& engine);

  private:
    struct Pair {
        Ref<ContactVolume> a, b;
    };
    std::vector<Pair> touching_;
};

}  // namespace platform
