// Drop to heard on the real sound device, once the song plays: eight looping layers run on the song bus, all
// silent; each trial the main thread raises one of them to volume 1, as a cat dropped on the stage does, and
// times how long until that layer's first non-silent sample leaves the device callback. The callback hands
// every block to the main thread through the recording ring at its end, and the main thread drains the ring
// without pause, so the moment a block shows up here is the moment its callback finished (to microseconds).
//
// One row per device buffer: median, 95th percentile and maximum over the trials, and the underruns the
// device's own watch counted over the run. The driver is SDL's choice, or SDL_AUDIODRIVER's.
//
//   audio_latency_bench [--buffers 256,512,1024] [--trials N] [--load THREADS]
//
// --load keeps THREADS more threads spinning through the run, the way a desktop busy with other work (or
// the program's own drawing) competes with the audio thread.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioSystem.h"
#include "platform/audio/MixSink.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::AudioSystem;
using platform::Mixer;
using platform::VoiceId;

constexpr int kLayers = 8;

double Seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Watches the drained mix: counts trailing silence, and once armed, notes when the first non-silent sample
// arrives.
class HeardSink final : public platform::MixSink {
  public:
    void Write(const float* samples, int frames) override {
        for (int i = 0; i < frames * platform::kMixChannels; ++i) {
            if (samples[i] == 0.0f) {
                ++silentSamples_;
                continue;
            }
            silentSamples_ = 0;
            if (armed_ && !heard_) {
                heard_ = true;
                heardAt_ = Clock::now();
            }
        }
    }
    void Arm() {
        armed_ = true;
        heard_ = false;
    }
    void Disarm() { armed_ = false; }
    bool Heard() const { return heard_; }
    Clock::time_point HeardAt() const { return heardAt_; }
    long SilentFrames() const { return silentSamples_ / platform::kMixChannels; }

  private:
    bool armed_ = false;
    bool heard_ = false;
    Clock::time_point heardAt_{};
    long silentSamples_ = 0;
};

struct Row {
    int bufferFrames = 0;
    std::string driver;
    int trials = 0;
    int missed = 0;
    double medianMs = 0, p95Ms = 0, maxMs = 0;
    std::uint64_t underruns = 0;
    double seconds = 0;
    bool opened = false;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Spins `audio`'s output until `done` holds or `seconds` pass; false on time-out.
template <typename Done>
bool DrainUntil(AudioSystem& audio, double seconds, Done done) {
    const auto giveUp = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        audio.Output().Pump(-1);
        if (Clock::now() > giveUp) return false;
    }
    return true;
}

Row Measure(int bufferFrames, int trials, std::mt19937& random) {
    Row row;
    row.bufferFrames = bufferFrames;
    const auto opened = Clock::now();
    {
        auto audio = AudioSystem::CreateDevice(bufferFrames);
        if (!audio) return row;
        row.opened = true;
        row.driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
        Mixer& mixer = audio->GetMixer();

        // The song: eight two-second layers of a steady level, looping in lockstep, every one silent.
        auto clip = platform::MakeClip("layer", std::vector<float>(2 * platform::kMixRate * 2, 0.25f));
        std::vector<VoiceId> layers;
        for (int i = 0; i < kLayers; ++i) {
            VoiceId voice = mixer.CreateVoice();
            mixer.SetClip(voice, clip);
            mixer.SetLoop(voice, true);
            mixer.SetBus(voice, platform::MixBus::Song);
            mixer.SetVolume(voice, 0);
            mixer.PlayAtFrame(voice, mixer.ClockFrames() + bufferFrames);
            layers.push_back(voice);
        }
        HeardSink sink;
        audio->AddMixSink(&sink);
        // Let the device settle and the song run.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        std::vector<double> latenciesMs;
        const double blockMs = 1000.0 * bufferFrames / platform::kMixRate;
        std::uniform_real_distribution<double> pause(2.0, 2.0 + 3 * blockMs);
        for (int trial = 0; trial < trials; ++trial) {
            VoiceId layer = layers[static_cast<size_t>(trial % kLayers)];
            // At least two blocks of silence heard before the next drop.
            sink.Disarm();
            if (!DrainUntil(*audio, 2.0, [&] { return sink.SilentFrames() >= 2 * bufferFrames + 512; })) {
                ++row.missed;
                continue;
            }
            mixer.Maintain();
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pause(random)));
            audio->Output().Pump(-1);
            sink.Arm();
            const auto dropped = Clock::now();
            mixer.SetVolume(layer, 1);
            if (!DrainUntil(*audio, 1.0, [&] { return sink.Heard(); })) {
                mixer.SetVolume(layer, 0);
                ++row.missed;
                continue;
            }
            latenciesMs.push_back(1000 * (Seconds(sink.HeardAt()) - Seconds(dropped)));
            mixer.SetVolume(layer, 0);
        }
        for (VoiceId layer : layers) mixer.SetVolume(layer, 0);
        audio->RemoveMixSink(&sink);
        row.trials = static_cast<int>(latenciesMs.size());
        row.medianMs = Percentile(latenciesMs, 0.5);
        row.p95Ms = Percentile(latenciesMs, 0.95);
        row.maxMs = latenciesMs.empty() ? 0 : *std::max_element(latenciesMs.begin(), latenciesMs.end());
        row.underruns = audio->Output().Underruns();
        row.seconds = Seconds(Clock::now()) - Seconds(opened);
    }  // the device closes here and logs its underrun summary
    return row;
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty()) values.push_back(std::atoi(item.c_str()));
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> buffers{256, 512, 1024};
    int trials = 200;
    int load = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--buffers" && i + 1 < argc) {
            buffers = ParseList(argv[++i]);
        } else if (arg == "--trials" && i + 1 < argc) {
            trials = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--load" && i + 1 < argc) {
            load = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--buffers 256,512,1024] [--trials N] [--load THREADS]\n",
                         argv[0]);
            return 2;
        }
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (int i = 0; i < load; ++i)
        spinners.emplace_back([&stop] {
            volatile double sink = 1;
            while (!stop.load(std::memory_order_relaxed))
                for (int k = 0; k < 10000; ++k) sink = sink * 1.0000001 + 1e-9;
        });

    std::mt19937 random(1234);
    std::vector<Row> rows;
    for (int frames : buffers) rows.push_back(Measure(frames, trials, random));
    stop = true;
    for (auto& spinner : spinners) spinner.join();

    std::printf("drop to heard once the song plays (%d spinning threads beside it)\n", load);
    // The baseline: the largest buffer measured (the 1024 frames the device was given before).
    const Row* baseline = nullptr;
    for (const Row& row : rows)
        if (row.opened && row.trials > 0 && (!baseline || row.bufferFrames > baseline->bufferFrames))
            baseline = &row;
    std::printf("%-8s %-12s %7s %7s %9s %9s %9s %10s %8s  %s\n", "buffer", "driver", "trials", "missed",
                "median", "p95", "max", "underruns", "seconds", "median vs largest");
    bool allOpened = true;
    for (const Row& row : rows) {
        if (!row.opened) {
            std::printf("%-8d %-12s no device\n", row.bufferFrames, "-");
            allOpened = false;
            continue;
        }
        double ratio = baseline && baseline->medianMs > 0 ? row.medianMs / baseline->medianMs : 0;
        std::printf("%-8d %-12s %7d %7d %6.2f ms %6.2f ms %6.2f ms %10llu %8.1f  %.2f\n", row.bufferFrames,
                    row.driver.c_str(), row.trials, row.missed, row.medianMs, row.p95Ms, row.maxMs,
                    static_cast<unsigned long long>(row.underruns), row.seconds, ratio);
    }
    return allOpened ? 0 : 1;
}
