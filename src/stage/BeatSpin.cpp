/*
 * Derives the angle afresh from the beat count each frame instead of adding steps, so uneven
 * frames cause no drift.
 */
#include "stage/BeatSpin.h"

#include <cmath>

#include "platform/core/SceneObject.h"

void BeatSpin::OnFrame() {
    double beats = 0;
    if (!beat || beatsPerTurn <= 0 || !beat->BeatsHeard(beats)) {
        spinning_ = false;
        return;
    }
    if (!spinning_) baseDegrees_ = Object().GetTransform().WorldEulerDegrees().z;
    spinning_ = true;
    double turns = beats / beatsPerTurn;
    // At 4 beats a turn, beat 5 is 1.25 turns: the whole turn is dropped and 90 degrees are
    // subtracted.
    float degrees = baseDegrees_ - static_cast<float>(360.0 * (turns - std::floor(turns)));
    Object().GetTransform().SetWorldEulerDegrees({0, 0, degrees});
}
