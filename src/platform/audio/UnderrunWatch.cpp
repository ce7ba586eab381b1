/*
 * Compares each callback's arrival with the time by which the frames asked for so far would have
 * been played, and counts the large gaps. The schedule is an anchor time plus a running frame
 * count, and corrections move only the anchor. The report receives running totals and remembers
 * how many it has already logged.
 */
#include "platform/audio/UnderrunWatch.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/Log.h"

namespace platform {

// Rate and block size are raised to at least 1, so the divisions stay valid. At 48000 Hz, 480
// frames make a 10 ms block and a 12 ms threshold.
UnderrunWatch::UnderrunWatch(int rate, int blockFrames)
    : rate_(static_cast<double>(std::max(rate, 1))),
      blockSeconds_(static_cast<double>(std::max(blockFrames, 1)) / rate_),
      warmUpFrames_(static_cast<std::int64_t>(kWarmUpSeconds * rate_)) {}

bool UnderrunWatch::OnCallback(double nowSeconds, int frames) {
    if (!started_) {
        started_ = true;
        firstSeconds_ = lastSeconds_ = anchorSeconds_ = nowSeconds;
        // The first block counts at once, so the second callback is due when that block has been
        // played.
        framesAsked_ = std::max(frames, 0);
        return false;
    }
    const double due = anchorSeconds_ + static_cast<double>(framesAsked_) / rate_;
    const double late = nowSeconds - due;
    const double sinceLast = std::max(0.0, nowSeconds - lastSeconds_);
    bool underrun = false;
    // With the 12 ms threshold, a callback 15 ms late is counted and the anchor moves by 15 ms, so
    // the next one is measured afresh.
    if (late > ThresholdSeconds() && framesAsked_ >= warmUpFrames_) {
        underrun = true;
        ++underruns_;
        lastLateSeconds_ = late;
        anchorSeconds_ += late;
    } else if (late > ThresholdSeconds() || late < 0) {
        anchorSeconds_ += late;
    } else {
        // A callback 3 ms late, 13 ms after the previous one, moves the anchor by 0.65 ms (5 % of
        // 13 ms); the rest stays as lateness.
        anchorSeconds_ += std::min(late, kDriftPerSecond * sinceLast);
    }
    framesAsked_ += std::max(frames, 0);
    lastSeconds_ = nowSeconds;
    return underrun;
}

void UnderrunReport::Update(std::uint64_t underruns, double lastLateSeconds, double nowSeconds) {
    if (underruns <= reported_) return;
    if (reported_ == 0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Audio: underrun: the mixer's block came %.1f ms late for the %d-frame device buffer; "
                      "later ones are counted",
                      lastLateSeconds * 1000, blockFrames_);
        Log::Warning(text);
        reported_ = underruns;
        lastLineSeconds_ = nowSeconds;
        return;
    }
    // reported_ is left alone here, so the waiting underruns add up: with 1 reported at 0 s and a
    // total of 6 at 60 s, the line says 5 more.
    if (nowSeconds - lastLineSeconds_ < kSummaryEverySeconds) return;
    Log::Warning("Audio: " + std::to_string(underruns - reported_) + " more underruns in the last " +
                 std::to_string(static_cast<long long>(nowSeconds - lastLineSeconds_)) + " s");
    reported_ = underruns;
    lastLineSeconds_ = nowSeconds;
}

void UnderrunReport::Finish(std::uint64_t underruns, double watchedSeconds) {
    if (finished_) return;
    finished_ = true;
    char text[120];
    std::snprintf(text, sizeof text, "Audio: %llu underrun%s in %.1f s (%d-frame device buffer)",
                  static_cast<unsigned long long>(underruns), underruns == 1 ? "" : "s", watchedSeconds,
                  blockFrames_);
    if (underruns > 0)
        Log::Warning(text);
    else
        Log::Info(text);
}

}  // namespace platform
