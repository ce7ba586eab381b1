#include <algorithm>
#include <cmath>

#include "platform/audio/AudioOutput.h"

namespace platform {

OfflineOutput::OfflineOutput(Mixer& mixer, int blockFrames)
    : mixer_(mixer), blockFrames_(std::clamp(blockFrames, 16, 1 << 16)) {
    block_.assign(static_cast<size_t>(blockFrames_) * kMixChannels, 0.0f);
}

void OfflineOutput::RenderBlock() {
    mixer_.Render(block_.data(), blockFrames_);
    if (recorder_) recorder_->Write(block_.data(), blockFrames_);
}

void OfflineOutput::Pump(double unscaledTimeSeconds) {
    if (!std::isfinite(unscaledTimeSeconds) || unscaledTimeSeconds < 0) return;
    auto playedFrames = static_cast<std::int64_t>(std::floor(unscaledTimeSeconds * kMixRate));
    // A device asks for the next block as soon as the one it holds has been played.
    while (mixer_.ClockFrames() <= playedFrames) RenderBlock();
}

}  // namespace platform
