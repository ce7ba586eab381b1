// The screen fader: a single-colour overlay over its rectangle whose opacity it animates. A fade-in reveals
// (opaque to clear), a fade-out hides (clear to opaque) and then raises onFadeOutComplete, a fade in-out
// hides, holds and reveals. It fires by itself on its first frame or whenever it is enabled, as triggerEvent
// says; fades started together run side by side.
#pragma once

#include <cstdint>

#include "platform/anim/KeyedCurve.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneEvent.h"
#include "platform/ui/UiImage.h"

class ZorvikFader : public platform::Component {
  public:
    enum class Events : int32_t { OnStart = 0, OnEnable = 1 };
    enum class FadeType : int32_t { FadeIn = 0, FadeOut = 1, FadeInOut = 2 };

    static platform::Ref<ZorvikFader> Instance;

    Events triggerEvent = Events::OnStart;
    FadeType fadeType = FadeType::FadeIn;
    float duration = 1;
    float waitTime = 0;
    // Only red, green and blue are used; the fades set the overlay's alpha.
    platform::Color fadeColor{0, 0, 0, 1};
    // Maps a fade's progress (0 to 1) to its blend from start to target alpha; clamped to 0..1.
    platform::KeyedCurve fadeCurve;
    platform::SceneEvent onFadeOutComplete;
    // An image on the fader's own object, or the "FadeImage" made at creation.
    platform::Ref<platform::UiImage> fadeImage;

    void FadeIn(float duration);
    void FadeOut(float duration);
    // The overlay takes fadeColor's red, green and blue and keeps its alpha.
    void ApplyCurrentFadeState();

  protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnFirstFrame() override;

  private:
    void TriggerFade();
    // raiseFadeOutComplete stands for the event to raise at the end: onFadeOutComplete or none.
    platform::Routine FadeRoutine(float startAlpha, float targetAlpha, float duration,
                                  bool raiseFadeOutComplete);
    platform::Routine FadeInOutRoutine(float duration, float waitTime);
    void SetAlpha(float alpha);
};
