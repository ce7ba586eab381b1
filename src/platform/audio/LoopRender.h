// Off-line rendering of a looping song: layers started together on every pass, mixed on the song's bus by
// a mixer of the same kind that plays them live, so the samples are those the live mix gives the same
// layers (without the other bus). One pass is rendered first and dropped, so the limiter's look-ahead and
// the volume glides are in the state the loop itself leaves them in: the result, played end to end, joins
// sample-exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace platform {

struct LoopLayer {
    ClipPtr clip;
    float volume = 1;
};

// `passes` passes of `passFrames` frames each (interleaved stereo); false when there is nothing to render or
// the length is beyond `maxFrames`.
bool RenderLoop(const std::vector<LoopLayer>& layers, std::int64_t passFrames, int passes,
                std::vector<float>& interleavedStereo, std::int64_t maxFrames = std::int64_t{48000} * 3600);

// Writes the samples as a 48 kHz stereo float WAV (the recording's format); false after an error line, and
// then whatever was at `path` before is still there.
bool WriteMixWav(const std::string& path, const std::vector<float>& interleavedStereo);

}  // namespace platform
