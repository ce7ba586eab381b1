// The SDL device backend. The callback thread runs the mixer; recorded samples go through a lock-free ring to
// the main thread, which writes the file. The callback also watches its own timing for underruns and hands
// the count over in atomics; the main thread does the logging.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/SampleRing.h"
#include "platform/audio/UnderrunWatch.h"
#include "platform/core/Log.h"

namespace platform {
namespace {

// Four seconds of stereo: the main thread would have to stall that long for the recording to lose samples.
constexpr size_t kRecordRingSamples = static_cast<size_t>(kMixRate) * kMixChannels * 4;

class SdlAudioOutput final : public AudioOutput {
  public:
    SdlAudioOutput(Mixer& mixer, int blockFrames)
        : mixer_(mixer),
          blockFrames_(blockFrames),
          ring_(kRecordRingSamples),
          watch_(kMixRate, blockFrames),
          report_(blockFrames) {}
    ~SdlAudioOutput() override { Close(); }

    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warning(std::string("No audio device: ") + SDL_GetError());
            return false;
        }
        subsystemStarted_ = true;
        SDL_AudioSpec wanted{};
        wanted.freq = kMixRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = kMixChannels;
        wanted.samples = static_cast<Uint16>(blockFrames_);
        wanted.callback = &SdlAudioOutput::Callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to whatever the hardware wants, and our callback sees this format.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            Log::Warning(std::string("Could not open the audio device: ") + SDL_GetError());
            return false;
        }
        Log::Info("Audio device open: " + std::to_string(obtained.freq) + " Hz, " +
                  std::to_string(obtained.channels) + " channels, " + std::to_string(obtained.samples) +
                  "-frame buffer (" + SDL_GetCurrentAudioDriver() + ")");
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Pump(double) override {
        report_.Update(underruns_.load(std::memory_order_acquire),
                       lastLateSeconds_.load(std::memory_order_relaxed),
                       watchedSeconds_.load(std::memory_order_relaxed));
        if (!recorder_) return;
        float chunk[4096];
        size_t read;
        while ((read = ring_.Read(chunk, sizeof chunk / sizeof chunk[0])) > 0)
            recorder_->Write(chunk, static_cast<int>(read / kMixChannels));
        if (droppedSamples_.exchange(0, std::memory_order_relaxed) > 0)
            Log::Warning(
                "The recording lost samples: the program stalled longer than the record buffer holds");
    }
    int BlockFrames() const override { return blockFrames_; }
    bool IsDevice() const override { return true; }
    std::uint64_t Underruns() const override { return underruns_.load(std::memory_order_acquire); }
    void SetRecorder(MixSink* recorder) override {
        recorder_ = recorder;
        recording_.store(recorder != nullptr, std::memory_order_release);
    }

  private:
    static void Callback(void* user, Uint8* stream, int byteCount) {
        auto& self = *static_cast<SdlAudioOutput*>(user);
        auto* samples = reinterpret_cast<float*>(stream);
        int frames = byteCount / static_cast<int>(sizeof(float) * kMixChannels);
        // Timed on arrival: a callback that comes late is what starves the device.
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        if (self.watch_.OnCallback(now, frames)) {
            self.lastLateSeconds_.store(self.watch_.LastLateSeconds(), std::memory_order_relaxed);
            self.underruns_.store(self.watch_.Underruns(), std::memory_order_release);
        }
        self.watchedSeconds_.store(self.watch_.WatchedSeconds(), std::memory_order_relaxed);
        self.mixer_.Render(samples, frames);
        if (self.recording_.load(std::memory_order_acquire)) {
            size_t count = static_cast<size_t>(frames) * kMixChannels;
            size_t written = self.ring_.Write(samples, count);
            if (written < count) self.droppedSamples_.fetch_add(count - written, std::memory_order_relaxed);
        }
    }

    void Close() {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        // The callback has stopped: what it left in the ring still belongs in the recording.
        Pump(0);
        if (watchedSeconds_.load(std::memory_order_relaxed) > 0)
            report_.Finish(underruns_.load(std::memory_order_acquire),
                           watchedSeconds_.load(std::memory_order_relaxed));
        if (subsystemStarted_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystemStarted_ = false;
        }
    }

    Mixer& mixer_;
    int blockFrames_;
    SampleRing ring_;
    MixSink* recorder_ = nullptr;
    std::atomic<bool> recording_{false};
    std::atomic<size_t> droppedSamples_{0};
    UnderrunWatch watch_;    // callback thread only
    UnderrunReport report_;  // main thread only
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<double> lastLateSeconds_{0};
    std::atomic<double> watchedSeconds_{0};
    SDL_AudioDeviceID device_ = 0;
    bool subsystemStarted_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSdlAudioOutput(Mixer& mixer, int blockFrames) {
    auto output = std::make_unique<SdlAudioOutput>(mixer, std::clamp(blockFrames, 64, 8192));
    if (!output->Open()) return nullptr;
    return output;
}

}  // namespace platform
