// Mixing cost per voice and frame: 16 float voices with their own volumes, our mixer against SDL's own
// SDL_MixAudioFormat on the same buffers, in the same run. Prints the ratio and the cost of a whole block.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/MixKernels.h"
#include "platform/audio/Mixer.h"

namespace {

constexpr int kVoices = 16;
constexpr int kBlockFrames = 1024;
constexpr size_t kBlockSamples = static_cast<size_t>(kBlockFrames) * platform::kMixChannels;

struct Buffers {
    std::vector<std::vector<float>> sources;
    std::vector<float> volumes;
    std::vector<float> out = std::vector<float>(kBlockSamples, 0.0f);
    Buffers() {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> sample(-0.1f, 0.1f);
        for (int v = 0; v < kVoices; ++v) {
            std::vector<float> source(kBlockSamples);
            for (float& s : source) s = sample(random);
            sources.push_back(std::move(source));
            volumes.push_back(static_cast<float>(v + 1) / kVoices);
        }
    }
};

Buffers& SharedBuffers() {
    static Buffers buffers;
    return buffers;
}

void SetVoiceFrames(benchmark::State& state) {
    state.counters["voice_frames"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kVoices * kBlockFrames, benchmark::Counter::kIsRate);
}

// The baseline: the kernel a typical SDL mixing library runs for each voice, volume mapped to SDL's 0..128.
void BM_SdlMixAudioFormat(benchmark::State& state) {
    Buffers& buffers = SharedBuffers();
    for (auto _ : state) {
        std::fill(buffers.out.begin(), buffers.out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v) {
            int volume = static_cast<int>(buffers.volumes[static_cast<size_t>(v)] * SDL_MIX_MAXVOLUME + 0.5f);
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(buffers.out.data()),
                               reinterpret_cast<const Uint8*>(buffers.sources[static_cast<size_t>(v)].data()),
                               AUDIO_F32SYS, static_cast<Uint32>(kBlockSamples * sizeof(float)), volume);
        }
        benchmark::DoNotOptimize(buffers.out.data());
        benchmark::ClobberMemory();
    }
    SetVoiceFrames(state);
}
BENCHMARK(BM_SdlMixAudioFormat);

// Our kernel on the very same buffers, with the final clamp the device output gets.
void BM_MixKernel(benchmark::State& state) {
    Buffers& buffers = SharedBuffers();
    for (auto _ : state) {
        std::fill(buffers.out.begin(), buffers.out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v)
            platform::MixAdd(buffers.out.data(), buffers.sources[static_cast<size_t>(v)].data(),
                             kBlockSamples, buffers.volumes[static_cast<size_t>(v)]);
        platform::ScaleAndClamp(buffers.out.data(), kBlockSamples, 1.0f);
        benchmark::DoNotOptimize(buffers.out.data());
        benchmark::ClobberMemory();
    }
    SetVoiceFrames(state);
}
BENCHMARK(BM_MixKernel);

// The whole mixer: 16 looping one-second clips, one 1024-frame block per iteration, bookkeeping included.
void BM_MixerBlock(benchmark::State& state) {
    platform::Mixer mixer;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-0.1f, 0.1f);
    for (int v = 0; v < kVoices; ++v) {
        std::vector<float> samples(static_cast<size_t>(platform::kMixRate) * platform::kMixChannels);
        for (float& s : samples) s = sample(random);
        platform::VoiceId voice = mixer.CreateVoice();
        mixer.SetClip(voice, platform::MakeClip("bench", std::move(samples)));
        mixer.SetLoop(voice, true);
        mixer.SetVolume(voice, static_cast<float>(v + 1) / kVoices);
        mixer.Play(voice);
    }
    std::vector<float> out(kBlockSamples);
    for (int i = 0; i < 4; ++i) mixer.Render(out.data(), kBlockFrames);  // past the start-up smoothing
    for (auto _ : state) {
        mixer.Render(out.data(), kBlockFrames);
        benchmark::DoNotOptimize(out.data());
    }
    SetVoiceFrames(state);
}
BENCHMARK(BM_MixerBlock);

// Keeps each run's time per iteration so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanosPerBlock[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    std::map<std::string, double> nanosPerBlock;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& times = reporter.nanosPerBlock;
    auto find = [&times](const char* name) { return times.count(name) ? times[name] : 0.0; };
    double sdl = find("BM_SdlMixAudioFormat"), kernel = find("BM_MixKernel"), mixer = find("BM_MixerBlock");
    const double voiceFrames = static_cast<double>(kVoices) * kBlockFrames;
    if (sdl > 0 && kernel > 0 && mixer > 0) {
        std::printf(
            "\n16 voices x %d frames, per voice-frame: SDL_MixAudioFormat %.3f ns, kernel %.3f ns, mixer "
            "%.3f ns\n",
            kBlockFrames, sdl / voiceFrames, kernel / voiceFrames, mixer / voiceFrames);
        std::printf("speed-up over SDL_MixAudioFormat: kernel %.1fx, whole mixer %.1fx (goal 6x)\n",
                    sdl / kernel, sdl / mixer);
        std::printf("one whole block of 16 voices in the mixer: %.2f us (goal under 10 us)\n",
                    mixer / 1000.0);
    }
    benchmark::Shutdown();
    return 0;
}
