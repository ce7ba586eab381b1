// The wall clock for a paced (--realtime) headless run.
#pragma once

#include <chrono>

// Keeps a headless run's frames on the wall clock: each frame's step is waited out after the frame.
class FramePacer {
  public:
    explicit FramePacer(bool enabled) : enabled_(enabled), start_(Clock::now()) {}
    void After(double stepSeconds);

  private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    Clock::time_point start_;
    double pacedSeconds_ = 0;
};
