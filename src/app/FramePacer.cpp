#include "app/FramePacer.h"

#include <thread>

namespace {

// A paced run that falls further behind the wall clock than this forgets the debt instead of racing.
constexpr double kMaxPacingLagSeconds = 0.25;

}  // namespace

void FramePacer::After(double stepSeconds) {
    if (!enabled_) return;
    pacedSeconds_ += stepSeconds;
    double behind = std::chrono::duration<double>(Clock::now() - start_).count() - pacedSeconds_;
    if (behind > kMaxPacingLagSeconds) pacedSeconds_ += behind;
    std::this_thread::sleep_until(
        start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pacedSeconds_)));
}
