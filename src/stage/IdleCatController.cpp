/*
 * Gives the object's animator a random "offset" parameter from 0 to 1 once, on the first frame.
 * The engine's shared generator is preferred, with a local one as fallback; without an animator it
 * logs a warning and draws nothing.
 */
#include "stage/IdleCatController.h"

#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/Random.h"

void IdleCatController::OnFirstFrame() {
    animator =
        platform::Ref<platform::AnimationController>(Object().GetComponent<platform::AnimationController>());
    if (!animator) {
        platform::Log::Warning("No Animator component found!");
        return;
    }
    float offset = 0;
    if (auto* random = GetEngine().GetServices().Get<platform::Random>()) {
        offset = random->Range(0.0f, 1.0f);
    } else {
        // Outside a full run (a bare engine) draw from a generator of our own.
        platform::Random local;
        offset = local.Range(0.0f, 1.0f);
    }
    animator->SetFloat("offset", offset);
}
