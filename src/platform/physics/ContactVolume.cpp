/*
 * Compares the boxes of the ContactVolumes found in the engine and raises begin events for pairs
 * that newly overlap. Enabling a volume makes sure the engine has its ContactSystem, whose frame
 * hook runs Check. The pairs in touching_ carry over to the next check; one that separates drops
 * out without an event and begins again at its next overlap.
 */
#include "platform/physics/ContactVolume.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/Engine.h"

namespace platform {

void ContactVolume::Bounds(Vec2& min, Vec2& max) const {
    const Transform& t = Object().GetTransform();
    Vec3 centre = t.WorldPosition();
    Vec3 scale = t.WorldScale();
    // The absolute value keeps min below max under a negative scale: size 2 at scale -3 gives a
    // half width of 3, so centre 10 spans 7 to 13.
    float halfW = std::fabs(size.x * scale.x) * 0.5f;
    float halfH = std::fabs(size.y * scale.y) * 0.5f;
    min = {centre.x - halfW, centre.y - halfH};
    max = {centre.x + halfW, centre.y + halfH};
}

void ContactVolume::OnEnabled() { ContactSystem::For(GetEngine()); }

ContactSystem& ContactSystem::For(Engine& engine) {
    if (auto* existing = engine.GetServices().Get<ContactSystem>()) return *existing;
    auto& system = engine.GetServices().Set(std::make_shared<ContactSystem>());
    // Reached only when the service was just created, so later calls add no second hook.
    engine.AddFrameHook(FramePhase::Input, [&system](Engine& e) { system.Check(e); });
    return system;
}

namespace {

bool Overlap(const ContactVolume& a, const ContactVolume& b) {
    Vec2 aMin, aMax, bMin, bMax;
    a.Bounds(aMin, aMax);
    b.Bounds(bMin, bMax);
    // Inclusive, so boxes that only share an edge, such as 0 to 1 and 1 to 2, count as
    // overlapping.
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y;
}

}  // namespace

void ContactSystem::Check(Engine& engine) {
    auto volumes = engine.FindAll<ContactVolume>();
    std::vector<Pair> now;
    for (size_t i = 0; i < volumes.size(); ++i) {
        for (size_t j = i + 1; j < volumes.size(); ++j) {
            ContactVolume* a = volumes[i];
            ContactVolume* b = volumes[j];
            if (&a->Object() == &b->Object() || !Overlap(*a, *b)) continue;
            bool trigger = a->isTrigger || b->isTrigger;
            if (!trigger && !a->isBody && !b->isBody) continue;
            now.push_back({Ref<ContactVolume>(a), Ref<ContactVolume>(b)});
        }
    }
    // Begin events only for pairs that did not touch in the previous check.
    std::vector<Pair> began;
    for (auto& pair : now) {
        // Both orders are compared, so a pair stays known even if FindAll lists its volumes the
        // other way round.
        bool wasTouching = std::any_of(touching_.begin(), touching_.end(), [&](const Pair& old) {
            return (old.a == pair.a && old.b == pair.b) || (old.a == pair.b && old.b == pair.a);
        });
        if (!wasTouching) began.push_back(pair);
    }
    touching_ = std::move(now);
    for (auto& pair : began) {
        // Tested again because handlers of earlier pairs have run since these were collected.
        if (!pair.a || !pair.b) continue;
        auto kind = (pair.a->isTrigger || pair.b->isTrigger) ? Engine::ContactKind::Trigger
                                                             : Engine::ContactKind::Solid;
        SceneObject& a = pair.a->Object();
        SceneObject& b = pair.b->Object();
        engine.RaiseContactBegin(a, b, kind);
        engine.RaiseContactBegin(b, a, kind);
    }
}

}  // namespace platform
