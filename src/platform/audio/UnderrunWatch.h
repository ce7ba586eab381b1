// Underruns of the audio device, found from the callback's timing. SDL does not say when the device ran out
// of samples, so the watch keeps the schedule a device playing without a gap would ask on: a block every
// blockFrames / rate seconds, anchored at the first callback. A callback that comes later than that schedule
// by more than the whole block the device was still playing (plus a jitter allowance) means the block before
// it had run out: an underrun. The schedule then starts again from that callback, so one stall counts once.
//
// Conservative on purpose, so a healthy run raises no alarm:
// - early callbacks (a driver that asks for two blocks at once, or a device clock a little fast) only pull
//   the schedule earlier; they are never counted;
// - lateness well under the threshold is absorbed at up to kDriftPerSecond, so a device clock slower than
//   the machine's never adds up to an alarm, while a real stall (a sudden jump) cannot hide in it;
// - the first kWarmUpSeconds of audio the device asks for (counted in its frames, not on the wall clock: a
//   sound server can take seconds to start a stream) re-anchor without counting, while it fills its buffers
//   and settles.
//
// UnderrunWatch runs on the device callback thread: plain arithmetic, no allocation, no lock. UnderrunReport
// is its main-thread side: it turns the counts handed over into rate-limited log lines.
#pragma once

#include <cstdint>

namespace platform {

class UnderrunWatch {
  public:
    static constexpr double kWarmUpSeconds = 0.5;
    // Jitter a healthy callback may show on top of one block's lateness.
    static constexpr double kJitterSeconds = 0.002;
    // 5 %: far more than a sound card's clock drifts from the machine's, and enough for timer-driven drivers
    // that run slow; a stall still shows, as it comes within one callback.
    static constexpr double kDriftPerSecond = 0.05;

    UnderrunWatch(int rate, int blockFrames);

    // A callback began at `nowSeconds` (a steady clock) asking for `frames`. True when it came so late that
    // the device must have run dry before it.
    bool OnCallback(double nowSeconds, int frames);

    std::uint64_t Underruns() const { return underruns_; }
    // How late the latest underrun's callback came against the schedule, in seconds.
    double LastLateSeconds() const { return lastLateSeconds_; }
    // Seconds from the first callback to the latest one.
    double WatchedSeconds() const { return started_ ? lastSeconds_ - firstSeconds_ : 0; }
    // Lateness beyond which a callback counts as an underrun.
    double ThresholdSeconds() const { return blockSeconds_ + kJitterSeconds; }

  private:
    double rate_;
    double blockSeconds_;
    std::int64_t warmUpFrames_;
    bool started_ = false;
    double firstSeconds_ = 0;
    double lastSeconds_ = 0;
    double anchorSeconds_ = 0;  // when frame 0 of the schedule was asked for
    std::int64_t framesAsked_ = 0;
    std::uint64_t underruns_ = 0;
    double lastLateSeconds_ = 0;
};

// Main thread: one warning for the first underrun at once, then at most one line a minute with the count
// since the last line, and the whole count at the end of the run.
class UnderrunReport {
  public:
    static constexpr double kSummaryEverySeconds = 60;

    explicit UnderrunReport(int blockFrames) : blockFrames_(blockFrames) {}
    // `underruns` so far, `lastLateSeconds` of the latest, at `nowSeconds` of the device's watch.
    void Update(std::uint64_t underruns, double lastLateSeconds, double nowSeconds);
    // The line for the whole run ("Audio: N underruns in M s"); a warning when there were any.
    void Finish(std::uint64_t underruns, double watchedSeconds);

  private:
    int blockFrames_;
    std::uint64_t reported_ = 0;
    double lastLineSeconds_ = 0;
    bool finished_ = false;
};

}  // namespace platform
