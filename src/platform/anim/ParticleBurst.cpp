/*
 * Builds the ring and sparkles once as child UI objects, then poses them from elapsed time alone,
 * so a long frame skips ahead without accumulating error. OnCreated fixes each sparkle's
 * direction, spin and size from a hash of its index; Animate turns a progress from 0 to 1 into
 * positions, scales and alphas. Sprites, colours, counts and base sizes are read only at creation,
 * while travel and lifetime are read again every frame.
 */
#include "platform/anim/ParticleBurst.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/Engine.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"

namespace platform {
namespace {

// A fixed scatter keeps the effect lively without drawing on the game's random sequence.
float Jitter(int index, int salt) {
    unsigned h = static_cast<unsigned>(index) * 2654435761u + static_cast<unsigned>(salt) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The remainder runs from 0 to 999, so the result covers 0 to 1 with both ends included. The
    // same index and salt give the same value, and each use below has its own salt.
    return static_cast<float>(h % 1000u) / 999.0f;
}

}  // namespace

void ParticleBurst::OnCreated() {
    startSeconds_ = GetEngine().Time().time;
    Engine& engine = GetEngine();
    if (!ringSprite.empty()) {
        auto& ring = engine.CreateObject("BurstRing", &Object());
        ring.AddComponent<UiRect>([&](UiRect& r) { r.sizeDelta = {ringSizeUnits, ringSizeUnits}; });
        ring_ = Ref<UiImage>(ring.AddComponent<UiImage>([&](UiImage& image) { image.sprite = ringSprite; }));
    }
    int count = std::max(0, sparkleCount);
    // The graphics quality caps the sparkles of a burst.
    if (const auto* settings = engine.GetServices().Get<GraphicsSettings>())
        count = std::min(count, std::max(0, settings->SparkleCount()));
    for (int i = 0; i < count; ++i) {
        // Each sparkle gets an equal slice of the circle and shifts by at most 0.6 of it, so
        // neighbours never swap places. With 14 sparkles a slice is about 25.7 degrees and the
        // shift at most 15.4.
        float angle = 2.0f * std::numbers::pi_v<float> * (static_cast<float>(i) + 0.6f * Jitter(i, 1)) /
                      static_cast<float>(count);
        auto& object = engine.CreateObject("Sparkle", &Object());
        float sizeFactor = 0.6f + 0.6f * Jitter(i, 2);
        object.AddComponent<UiRect>([&](UiRect& r) { r.sizeDelta = {sparkleSizeUnits, sparkleSizeUnits}; });
        Color color = colors.empty() ? Color{} : colors[static_cast<size_t>(i) % colors.size()];
        object.AddComponent<UiImage>([&](UiImage& image) {
            image.sprite = sparkleSprite;
            image.color = color;
        });
        float reach = 0.65f + 0.35f * Jitter(i, 3);
        sparkles_.push_back({Ref<SceneObject>(object),
                             {std::cos(angle) * reach, std::sin(angle) * reach},
                             360.0f * (Jitter(i, 4) - 0.5f),
                             sizeFactor});
    }
    // Applies the starting pose at once; otherwise the children would keep their unposed scale and
    // position until the first OnFrame.
    Animate(0);
}

void ParticleBurst::OnFrame() {
    // A zero or negative lifetime falls back to one second, which also avoids dividing by zero.
    float duration = lifetimeSeconds > 0 ? lifetimeSeconds : 1.0f;
    float progress = static_cast<float>((GetEngine().Time().time - startSeconds_) / duration);
    Animate(std::clamp(progress, 0.0f, 1.0f));
}

void ParticleBurst::Animate(float progress) {
    // Cubic ease-out: at progress 0.5 the sparkles have already covered 0.875 of their distance,
    // while the fade still leaves 0.75 of their alpha.
    float eased = 1.0f - (1.0f - progress) * (1.0f - progress) * (1.0f - progress);
    float fade = 1.0f - progress * progress;
    for (auto& sparkle : sparkles_) {
        auto* object = sparkle.object.Get();
        if (!object) continue;
        auto& transform = object->GetTransform();
        // The extra term, linear in progress, makes the sparkles sag by 60 units by the end,
        // whatever their direction.
        transform.localPosition = {sparkle.direction.x * travelUnits * eased,
                                   sparkle.direction.y * travelUnits * eased - 60.0f * progress, 0};
        float size = sparkle.sizeFactor * (1.0f - 0.5f * progress);
        transform.localScale = {size, size, 1};
        transform.localRotation = Quat::AxisAngle({0, 0, 1}, sparkle.spinDegrees * progress);
        if (auto* image = object->GetComponent<UiImage>()) image->color.a = fade;
        if (progress >= 1.0f) object->SetActive(false);
    }
    if (auto* ring = ring_.Get()) {
        float size = 0.3f + 0.9f * eased;
        ring->Object().GetTransform().localScale = {size, size, 1};
        // The ring's alpha reaches zero at progress 0.625, before the sparkles are gone; the max
        // stops it from turning negative afterwards.
        ring->color.a = std::max(0.0f, 1.0f - progress * 1.6f);
    }
}

}  // namespace platform
