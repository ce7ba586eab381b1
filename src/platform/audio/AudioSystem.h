// The engine's audio service: the mixer, its output (SDL device or off-line), the optional WAV recording, and
// the registry of Voice components whose settings it hands to the mixer at the start and end of every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/WavRecorder.h"

namespace platform {

class Engine;
class Voice;

class AudioSystem {
  public:
    static constexpr int kDefaultBlockFrames = 1024;

    // The off-line output: blocks of `blockFrames` are rendered as the engine's unscaled time passes.
    static std::shared_ptr<AudioSystem> CreateOffline(int blockFrames = kDefaultBlockFrames);
    // The SDL device with a buffer of `blockFrames`; nullptr, after a line in the log, when none can be
    // opened.
    static std::shared_ptr<AudioSystem> CreateDevice(int blockFrames = kDefaultBlockFrames);
    // Registers the service with the engine and hooks it into the frame: voices are synced and the output
    // pumped at the start of each frame, voices synced again at its end.
    static AudioSystem& Install(Engine& engine, std::shared_ptr<AudioSystem> system);

    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    Mixer& GetMixer() { return mixer_; }
    AudioOutput& Output() { return *output_; }
    bool IsDevice() const { return output_->IsDevice(); }
    int BlockFrames() const { return output_->BlockFrames(); }

    // The audio clock: frames rendered so far over the rate, moving in whole blocks.
    double ClockSeconds() const { return mixer_.ClockSeconds(); }
    std::int64_t ClockFrames() const { return mixer_.ClockFrames(); }

    // Scales the final mix of every voice (the sound toggle sets 0 or 1).
    void SetMasterVolume(float volume) {
        masterVolume_ = volume;
        mixer_.SetMasterVolume(masterVolume_ * duckGain_);
    }
    float MasterVolume() const { return masterVolume_; }
    // A gain stage of its own on top of the master volume: full-screen ads duck everything to silence and
    // give it back as it was, whatever the toggles did meanwhile.
    void SetDuckGain(float gain) {
        duckGain_ = gain;
        mixer_.SetMasterVolume(masterVolume_ * duckGain_);
    }
    float DuckGain() const { return duckGain_; }
    // The song's bus or the sound service's; a silent bus keeps its voices running.
    void SetBusVolume(MixBus bus, float volume) { mixer_.SetBusVolume(bus, volume); }
    float BusVolume(MixBus bus) const { return mixer_.BusVolume(bus); }
    // How far behind the audio clock the sound being heard is: the blocks the output holds.
    std::int64_t OutputLatencyFrames() const { return output_->BlockFrames(); }

    // Writes every block from now on to a float WAV. False, after an error line, when the file cannot be
    // made.
    bool StartRecording(const std::string& path);
    // Writes the rest and closes the file; false, after an error line, when the recording is incomplete.
    bool StopRecording();
    bool IsRecording() const { return recorder_.IsOpen(); }

    // Every block from now on also goes to `sink` until it is removed (a jam recorded beside --record).
    // Removing writes out what the device has already played to it.
    void AddMixSink(MixSink* sink);
    void RemoveMixSink(MixSink* sink);

    // Main thread: hands voice settings to the mixer, renders due off-line blocks and writes recorded
    // samples.
    void Pump(double unscaledTimeSeconds);
    void SyncVoices();

  private:
    friend class Voice;
    // The one sink the output is given: the run's recording and the added sinks, in that order.
    class Fanout final : public MixSink {
      public:
        explicit Fanout(AudioSystem& system) : system_(system) {}
        void Write(const float* interleavedStereo, int frames) override;

      private:
        AudioSystem& system_;
    };
    void ConnectSinks();
    explicit AudioSystem(bool device, int blockFrames);
    void Register(Voice& voice);
    void Unregister(Voice& voice);
    // One debug line per stretch of limiting, with its deepest gain reduction.
    void ReportLimiting();

    Mixer mixer_;
    std::unique_ptr<AudioOutput> output_;
    WavRecorder recorder_;
    std::vector<MixSink*> sinks_;
    Fanout fanout_{*this};
    std::vector<Voice*> voices_;
    Engine* engine_ = nullptr;
    std::vector<int> hookIds_;
    float deepestReductionDb_ = 0;  // of the stretch of limiting under way; 0: none
    float masterVolume_ = 1;
    float duckGain_ = 1;
};

}  // namespace platform
