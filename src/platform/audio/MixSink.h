// Where rendered blocks of the final mix can go besides the device: recorders of the whole run or of a jam.
#pragma once

namespace platform {

class MixSink {
  public:
    virtual ~MixSink() = default;
    // Main thread: the next `frames` frames of the final mix, interleaved stereo.
    virtual void Write(const float* interleavedStereo, int frames) = 0;
};

}  // namespace platform
