/*
 * Animates the overlay's alpha with coroutines. OnCreated settles which image is the overlay, then
 * OnEnabled or OnFirstFrame starts the configured fade through TriggerFade, and FadeIn and FadeOut
 * can be called directly as well. Each path ends in FadeRoutine, which writes the image through
 * SetAlpha and, for a fade-out, raises onFadeOutComplete last.
 */
#include "shell/ZorvikFader.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/InstanceClaim.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiRect.h"

platform::Ref<ZorvikFader> ZorvikFader::Instance;

void ZorvikFader::OnCreated() {
    platform::ClaimInstance(Instance, *this);
    if (auto* own = Object().GetComponent<platform::UiImage>()) {
        fadeImage = own;
        return;
    }
    auto& overlay = GetEngine().CreateObject("FadeImage", &Object());
    overlay.AddComponent<platform::UiRect>([](platform::UiRect& rect) { rect.Stretch(); });
    fadeImage = &overlay.AddComponent<platform::UiImage>([this](platform::UiImage& image) {
        // Alpha 0 keeps a newly made overlay from covering anything before a fade runs.
        image.color = {fadeColor.r, fadeColor.g, fadeColor.b, 0};
    });
}

void ZorvikFader::OnEnabled() {
    ApplyCurrentFadeState();
    if (triggerEvent == Events::OnEnable) TriggerFade();
}

void ZorvikFader::OnFirstFrame() {
    ApplyCurrentFadeState();
    if (triggerEvent == Events::OnStart) TriggerFade();
}

void ZorvikFader::FadeIn(float seconds) { StartRoutine(FadeRoutine(1, 0, seconds, false)); }

void ZorvikFader::FadeOut(float seconds) { StartRoutine(FadeRoutine(0, 1, seconds, true)); }

void ZorvikFader::ApplyCurrentFadeState() {
    if (fadeImage) SetAlpha(fadeImage->color.a);
}

void ZorvikFader::TriggerFade() {
    switch (fadeType) {
        case FadeType::FadeIn:
            FadeIn(duration);
            break;
        case FadeType::FadeOut:
            FadeOut(duration);
            break;
        case FadeType::FadeInOut:
            StartRoutine(FadeInOutRoutine(duration, waitTime));
            break;
    }
}

platform::Routine ZorvikFader::FadeRoutine(float startAlpha, float targetAlpha, float seconds,
                                           bool raiseFadeOutComplete) {
    // In double and with the engine's tolerance: a float sum of 60 steps of 1/60 s falls short of 1 and would
    // hold the fade one frame longer.
    double elapsed = 0;
    // A zero or negative duration skips the loop, so the division by seconds never meets zero and
    // the target alpha is set at once.
    while (elapsed < seconds - platform::kTimeTolerance) {
        // Time is added before drawing: with a linear curve, a one-second fade-in at 0.25 s a
        // frame sets 0.75, 0.5, 0.25 and 0.
        elapsed += GetEngine().Time().deltaTime;
        float blend = std::clamp(fadeCurve.ValueAt(static_cast<float>(elapsed / seconds)), 0.0f, 1.0f);
        SetAlpha(startAlpha + (targetAlpha - startAlpha) * blend);
        co_await platform::NextFrame();
    }
    // Lands exactly on the target even when the curve ends short of 1.
    SetAlpha(targetAlpha);
    if (raiseFadeOutComplete) onFadeOutComplete.Raise();
}

platform::Routine ZorvikFader::FadeInOutRoutine(float seconds, float holdSeconds) {
    // The duration is split over both halves: 1 s with a 2 s hold hides for 0.5 s, holds for 2 s
    // and reveals for 0.5 s. The event is raised before the hold, while the overlay is opaque.
    co_await StartRoutine(FadeRoutine(0, 1, seconds * 0.5f, true));
    co_await platform::WaitSeconds(holdSeconds);
    co_await StartRoutine(FadeRoutine(1, 0, seconds * 0.5f, false));
}

void ZorvikFader::SetAlpha(float alpha) {
    if (fadeImage) fadeImage->color = {fadeColor.r, fadeColor.g, fadeColor.b, alpha};
}
