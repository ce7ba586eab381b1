// A small tween layer: one component animates one property of its own scene object (rotation about Z,
// position, scale, or an alpha handed to a callback) from one value to another with an ease, over one or more
// passes. Time is read from the engine's clock, so a tween never drifts however the frames fall.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace platform {

enum class TweenProperty : std::int32_t { RotationZ = 0, Position = 1, Scale = 2, Alpha = 3 };
enum class Ease : std::int32_t {
    Linear = 0,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InOutSine,
    OutBack
};
// Restart: every pass runs from `from` to `to`. Yoyo: every second pass runs back. Incremental: each pass
// continues from where the last ended (a turntable that keeps turning).
enum class TweenLoopMode : std::int32_t { Restart = 0, Yoyo = 1, Incremental = 2 };

// Maps progress 0..1 through the ease; 0 and 1 map to themselves.
float ApplyEase(Ease ease, float progress);

class Tween : public Component {
  public:
    TweenProperty property = TweenProperty::RotationZ;
    Vec3 from{};  // RotationZ and Alpha use x (degrees, 0..1)
    Vec3 to{};
    double durationSeconds = 1;
    Ease ease = Ease::Linear;
    int loops = 1;  // passes; -1 repeats forever
    TweenLoopMode loopMode = TweenLoopMode::Restart;
    bool playOnCreation = false;
    bool useUnscaledTime = false;
    std::function<void(float)> applyAlpha;  // receives the value of an Alpha tween

    // Runs forward from where it stands; a paused tween resumes where it stopped.
    void Play();
    void Pause();
    // Back to the start, then forward.
    void Restart();
    // Runs towards the start from where it stands.
    void PlayBackwards();

    bool IsPlaying() const { return playing_; }
    bool IsBackwards() const { return direction_ < 0; }
    // Position on the whole timeline (all passes), in seconds.
    double ElapsedSeconds() const;

  protected:
    void OnCreated() override;
    void OnFrame() override;

  private:
    double Now() const;
    double TotalSeconds() const;  // negative: endless
    Vec3 ValueAt(double elapsedSeconds) const;
    void ApplyValue(Vec3 value);
    void Resume(int direction);

    bool playing_ = false;
    int direction_ = 1;
    double elapsedAtResume_ = 0;  // timeline position when it last started moving or stopped
    double resumedAt_ = 0;        // engine time of that moment
};

}  // namespace platform
