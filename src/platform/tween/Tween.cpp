/*
 * Computes an object's rotation, position, scale or alpha from the clock instead of adding up
 * frame steps. Resume stores a timeline position with the clock reading, and ElapsedSeconds
 * combines the two. On each frame while playing, that position goes through ValueAt, which finds
 * the pass and eases within it, and then ApplyValue, which writes the result.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace platform {

// Progress is clamped first. The two halves of the InOut curves meet at t = 0.5: for InOutQuad, 2
// * 0.25 and 1 - 2 * 0.25 are both 0.5.
float ApplyEase(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - (1 - t) * (1 - t) * (1 - t);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
        case Ease::InOutSine:
            return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * t);
        // Rises above 1 before settling: t = 0.5 gives u = -0.5 and about 1.088. At t = 0 the
        // terms cancel to 0.
        case Ease::OutBack: {
            constexpr float kOvershoot = 1.70158f;
            float u = t - 1;
            return 1 + (kOvershoot + 1) * u * u * u + kOvershoot * u * u;
        }
    }
    return t;
}

double Tween::Now() const {
    const FrameTime& time = GetEngine().Time();
    return useUnscaledTime ? time.unscaledTime : time.time;
}

// A loops value of 0 counts as one pass and a negative duration as none; -1 marks an endless
// timeline.
double Tween::TotalSeconds() const {
    if (loops < 0) return -1;
    return std::max(0.0, durationSeconds) * std::max(1, loops);
}

double Tween::ElapsedSeconds() const {
    if (!playing_) return elapsedAtResume_;
    // Played backwards from 2 s, a tween stands at 1.5 s after half a second.
    double elapsed = elapsedAtResume_ + direction_ * (Now() - resumedAt_);
    double total = TotalSeconds();
    return std::clamp(elapsed, 0.0, total < 0 ? elapsed : total);
}

Vec3 Tween::ValueAt(double elapsed) const {
    // Shows the end value at once and avoids a division by zero.
    if (durationSeconds <= 0) return to;
    // With three passes of 2 s, 5 s gives 2.5: pass 2 at progress 0.5. At 6 s the floor is 3, and
    // stepping back gives pass 2 at progress 1 instead of a jump to the start of pass 3.
    double passes = elapsed / durationSeconds;
    double pass = std::floor(passes);
    double total = TotalSeconds();
    // The very end of a finite timeline is the end of its last pass, not the start of one more.
    if (total >= 0 && elapsed >= total && pass > 0) pass -= 1;
    auto progress = static_cast<float>(std::clamp(passes - pass, 0.0, 1.0));
    // Passes count from 0, so the odd ones run back, and a Yoyo of two passes ends at from.
    bool reversed = loopMode == TweenLoopMode::Yoyo && static_cast<long long>(pass) % 2 == 1;
    float eased = ApplyEase(ease, reversed ? 1 - progress : progress);
    Vec3 span = to - from;
    // From 0 to 90 degrees, pass 2 at eased 0.5 gives 90 * 2.5 = 225.
    if (loopMode == TweenLoopMode::Incremental) return from + span * (static_cast<float>(pass) + eased);
    return from + span * eased;
}

void Tween::ApplyValue(Vec3 value) {
    Transform& transform = Object().GetTransform();
    switch (property) {
        case TweenProperty::RotationZ:
            transform.localRotation = Quat::FromEulerDegrees({0, 0, value.x});
            break;
        case TweenProperty::Position:
            transform.localPosition = value;
            break;
        case TweenProperty::Scale:
            transform.localScale = value;
            break;
        case TweenProperty::Alpha:
            // OutBack overshoots, so the value can leave 0..1 before this clamp.
            if (applyAlpha) applyAlpha(std::clamp(value.x, 0.0f, 1.0f));
            break;
    }
}

// The position must be taken first, while the old direction and start moment still hold. Rebasing
// on it lets a running tween turn round without a jump.
void Tween::Resume(int direction) {
    elapsedAtResume_ = ElapsedSeconds();
    resumedAt_ = Now();
    direction_ = direction;
    playing_ = true;
}

void Tween::Play() { Resume(1); }

void Tween::PlayBackwards() { Resume(-1); }

void Tween::Pause() {
    if (!playing_) return;
    elapsedAtResume_ = ElapsedSeconds();
    playing_ = false;
}

// Stops first, so that Resume picks up the stored 0 and not the position of the earlier run. The
// start value is applied at once, without waiting for a frame.
void Tween::Restart() {
    playing_ = false;
    elapsedAtResume_ = 0;
    ApplyValue(ValueAt(0));
    Resume(1);
}

void Tween::OnCreated() {
    if (playOnCreation) Restart();
}

void Tween::OnFrame() {
    if (!playing_) return;
    double elapsed = ElapsedSeconds();
    double total = TotalSeconds();
    // A timeline that has run its length to within the engine's tolerance ends on this frame, at its end.
    if (direction_ > 0 && total >= 0 && elapsed >= total - kTimeTolerance) elapsed = total;
    if (direction_ < 0 && elapsed <= kTimeTolerance) elapsed = 0;
    ApplyValue(ValueAt(elapsed));
    bool done = direction_ > 0 ? (total >= 0 && elapsed >= total) : elapsed <= 0;
    if (done) {
        // Stores the exact end, so a later PlayBackwards starts from there.
        elapsedAtResume_ = elapsed;
        playing_ = false;
    }
}

}  // namespace platform
