// Mixing cost per voice and frame: 16 float voices with their own volumes, our kernel against SDL's own
// SDL_MixAudioFormat and against a plain loop on the same buffers, in the same run, and the kernel on the
// same voices as 16-bit samples; then the whole mixer on buffers that stay in cache and on the built-in
// song's eight 16 s layers, which stream from memory as in the program, kept as 16-bit and as floats. Every
// case runs several times and the ratios are those of the medians.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/SongSetup.h"
#include "platform/audio/ClipLoader.h"
#include "platform/audio/MixKernels.h"
#include "platform/audio/Mixer.h"

namespace {

constexpr int kVoices = 16;
constexpr int kBlockFrames = 1024;
constexpr size_t kBlockSamples = static_cast<size_t>(kBlockFrames) * platform::kMixChannels;

struct Buffers {
    std::vector<std::vector<float>> sources;
    std::vector<std::vector<std::int16_t>> pcm16Sources;  // the same sources as a 16-bit file holds them
    std::vector<float> volumes;
    std::vector<float> out = std::vector<float>(kBlockSamples, 0.0f);
    Buffers() {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> sample(-0.1f, 0.1f);
        for (int v = 0; v < kVoices; ++v) {
            std::vector<float> source(kBlockSamples);
            for (float& s : source) s = sample(random);
            std::vector<std::int16_t> pcm16(kBlockSamples);
            for (size_t i = 0; i < kBlockSamples; ++i)
                pcm16[i] = static_cast<std::int16_t>(std::lround(source[i] * 32767.0f));
            pcm16Sources.push_back(std::move(pcm16));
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

// The loop anyone would write first, as this build's compiler and flags make of it.
void BM_PlainLoop(benchmark::State& state) {
    Buffers& buffers = SharedBuffers();
    for (auto _ : state) {
        std::fill(buffers.out.begin(), buffers.out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v) {
            const std::vector<float>& source = buffers.sources[static_cast<size_t>(v)];
            float volume = buffers.volumes[static_cast<size_t>(v)];
            for (size_t i = 0; i < kBlockSamples; ++i) buffers.out[i] += source[i] * volume;
        }
        for (float& sample : buffers.out) sample = std::clamp(sample, -1.0f, 1.0f);
        benchmark::DoNotOptimize(buffers.out.data());
        benchmark::ClobberMemory();
    }
    SetVoiceFrames(state);
}
BENCHMARK(BM_PlainLoop);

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

// The kernel on 16-bit sources, as the song's layers are kept.
void BM_MixKernelPcm16(benchmark::State& state) {
    Buffers& buffers = SharedBuffers();
    for (auto _ : state) {
        std::fill(buffers.out.begin(), buffers.out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v)
            platform::MixAdd(buffers.out.data(), buffers.pcm16Sources[static_cast<size_t>(v)].data(),
                             kBlockSamples, buffers.volumes[static_cast<size_t>(v)]);
        platform::ScaleAndClamp(buffers.out.data(), kBlockSamples, 1.0f);
        benchmark::DoNotOptimize(buffers.out.data());
        benchmark::ClobberMemory();
    }
    SetVoiceFrames(state);
}
BENCHMARK(BM_MixKernelPcm16);

// The whole mixer: 16 looping one-second clips (6 MiB, more than a core's own cache), one 1024-frame block
// per iteration, bookkeeping included.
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

// The program's own load: the built-in song's eight layers of 16 s each, all looping, rendered block after
// block so every block reads fresh memory. The layers load as 16-bit clips (24 MiB of samples, more than the
// caches hold); the float case mixes the same layers made floats first (49 MiB), as they were once kept.
constexpr int kSongVoices = 8;

void MixSongLayers(benchmark::State& state, bool asFloat) {
    platform::Mixer mixer;
    int voices = 0;
    for (const std::string& file : ListSongLayerFiles(std::string(CATSTAGE_ASSET_DIR) + "/song")) {
        platform::ClipPtr clip = platform::LoadClip(file);
        if (!clip || voices == kSongVoices) continue;
        if (asFloat) clip = platform::MakeClip(clip->Name(), clip->ToFloats());
        platform::VoiceId voice = mixer.CreateVoice();
        mixer.SetClip(voice, std::move(clip));
        mixer.SetLoop(voice, true);
        mixer.SetVolume(voice, voices % 2 ? 1.0f : 0.5f);
        mixer.Play(voice);
        ++voices;
    }
    if (voices != kSongVoices) {
        state.SkipWithError("the built-in song's layers are missing; build the assets first");
        return;
    }
    std::vector<float> out(kBlockSamples);
    for (int i = 0; i < 4; ++i) mixer.Render(out.data(), kBlockFrames);
    for (auto _ : state) {
        mixer.Render(out.data(), kBlockFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voice_frames"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSongVoices * kBlockFrames, benchmark::Counter::kIsRate);
}

void BM_MixerSongLayers(benchmark::State& state) { MixSongLayers(state, false); }
BENCHMARK(BM_MixerSongLayers);
void BM_MixerSongLayersFloat(benchmark::State& state) { MixSongLayers(state, true); }
BENCHMARK(BM_MixerSongLayersFloat);

// Keeps every repetition's time per iteration, so the ratios can use the median after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                nanosPerBlock[run.benchmark_name()].push_back(
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
    // 0 when the case did not run.
    double Median(const std::string& name) {
        auto found = nanosPerBlock.find(name);
        if (found == nanosPerBlock.end() || found->second.empty()) return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        size_t middle = times.size() / 2;
        return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    }
    size_t Repetitions(const std::string& name) { return nanosPerBlock[name].size(); }

  private:
    std::map<std::string, std::vector<double>> nanosPerBlock;
};

constexpr const char* kDefaultRepetitions = "--benchmark_repetitions=5";

}  // namespace

int main(int argc, char** argv) {
    // Five repetitions unless the caller asks otherwise.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::string(arg).rfind("--benchmark_repetitions", 0) == 0;
    });
    if (!repetitionsGiven) args.insert(args.begin() + 1, const_cast<char*>(kDefaultRepetitions));
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double sdl = reporter.Median("BM_SdlMixAudioFormat"), plain = reporter.Median("BM_PlainLoop"),
           kernel = reporter.Median("BM_MixKernel"), mixer = reporter.Median("BM_MixerBlock"),
           song = reporter.Median("BM_MixerSongLayers"), kernel16 = reporter.Median("BM_MixKernelPcm16"),
           songFloat = reporter.Median("BM_MixerSongLayersFloat");
    const double voiceFrames = static_cast<double>(kVoices) * kBlockFrames;
    if (sdl > 0 && plain > 0 && kernel > 0) {
        std::printf("\nmedians of %zu repetitions\n", reporter.Repetitions("BM_MixKernel"));
        std::printf(
            "16 voices x %d frames on buffers that stay in cache, per voice-frame: SDL_MixAudioFormat %.3f "
            "ns, "
            "plain loop %.3f ns, kernel %.3f ns\n",
            kBlockFrames, sdl / voiceFrames, plain / voiceFrames, kernel / voiceFrames);
        std::printf(
            "speed-up over SDL_MixAudioFormat: plain loop %.1fx, kernel %.1fx; kernel over the plain loop "
            "%.1fx\n",
            sdl / plain, sdl / kernel, plain / kernel);
    }
    if (kernel > 0 && kernel16 > 0)
        std::printf("kernel on 16-bit sources: %.3f ns per voice-frame, %.2fx the float kernel's time\n",
                    kernel16 / voiceFrames, kernel16 / kernel);
    if (sdl > 0 && mixer > 0) {
        std::printf(
            "whole mixer, 16 looping 1 s clips (6 MiB): %.2f us a block (goal under 10 us), %.3f ns per "
            "voice-frame, %.1fx faster than SDL_MixAudioFormat in cache (goal 6x)\n",
            mixer / 1000.0, mixer / voiceFrames, sdl / mixer);
    }
    if (song > 0) {
        double songVoiceFrames = static_cast<double>(kSongVoices) * kBlockFrames;
        std::printf(
            "whole mixer, the song's 8 layers of 16 s streamed from memory: %.2f us a block, %.3f ns per "
            "voice-frame\n",
            song / 1000.0, song / songVoiceFrames);
        if (songFloat > 0)
            std::printf(
                "the same layers kept as floats: %.2f us a block; 16-bit takes %.2fx the float time\n",
                songFloat / 1000.0, song / songFloat);
    }
    benchmark::Shutdown();
    return 0;
}
