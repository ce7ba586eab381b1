// Where the mix goes: the SDL device (the mixer runs in its callback thread) or the off-line output, which
// the main thread pulls block by block so every headless run renders the same samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/MixSink.h"
#include "platform/audio/Mixer.h"

namespace platform {

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Main thread, once per frame, with the engine's unscaled time: renders due blocks (off-line) and moves
    // recorded samples to the recorder.
    virtual void Pump(double unscaledTimeSeconds) = 0;
    virtual int BlockFrames() const = 0;
    virtual bool IsDevice() const = 0;
    // Blocks the device ran dry before the mixer handed them over, so far (an off-line output has none).
    virtual std::uint64_t Underruns() const { return 0; }
    // Every rendered block from now on also goes to `recorder` (nullptr: none). Main thread.
    virtual void SetRecorder(MixSink* recorder) = 0;
};

// Renders whole blocks while a device playing since time 0 would have consumed them, so the clock moves in
// blocks as a real device's does and stays up to one block ahead of the time played.
class OfflineOutput final : public AudioOutput {
  public:
    OfflineOutput(Mixer& mixer, int blockFrames);
    void Pump(double unscaledTimeSeconds) override;
    int BlockFrames() const override { return blockFrames_; }
    bool IsDevice() const override { return false; }
    void SetRecorder(MixSink* recorder) override { recorder_ = recorder; }
    // Renders one block now, whatever the time (tests).
    void RenderBlock();

  private:
    Mixer& mixer_;
    int blockFrames_;
    std::vector<float> block_;
    MixSink* recorder_ = nullptr;
};

// Opens the default SDL playback device at 48 kHz float stereo with a buffer of `blockFrames`. nullptr, after
// a line in the log, when there is no device.
std::unique_ptr<AudioOutput> OpenSdlAudioOutput(Mixer& mixer, int blockFrames);

}  // namespace platform
