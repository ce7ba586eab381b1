// Sound quality of the player's own loops, measured end to end: every case is written as an audio file,
// loaded by the real clip loader and played through the real mixer (and so its limiter), or run through the
// real music loop; each figure is printed beside its goal. Exits 1 when a goal is missed.
//
//   sound_quality_bench
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/SongSetup.h"
#include "audio/AudioManager.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/ClipLoader.h"
#include "platform/audio/Limiter.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Voice.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "stage/MusicManager.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Every analysis function below takes its samples to be at this rate, so a clip may be measured
// only after LoadClip has brought it to the mix rate.
constexpr int kRate = platform::kMixRate;
// -1 dBTP, the ceiling every output must stay under.
const double kCeiling = std::pow(10.0, -1.0 / 20);

// Row is the one place that raises this count; main turns it into the exit code after the last
// case.
int missed = 0;

// The column widths match the header that main prints. A row given met = true whatever its figure
// is there for information and can't fail the run.
void Row(const std::string& measured, const std::string& figure, const std::string& goal, bool met) {
    std::printf("%-58s %-34s %-30s %s\n", measured.c_str(), figure.c_str(), goal.c_str(),
                met ? "ok" : "MISSED");
    if (!met) ++missed;
}

// The format must take exactly one double. snprintf cuts anything past 63 characters, so a longer
// text loses its end rather than overrunning the buffer.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Converts an amplitude ratio, not a power ratio: 0.5 gives about -6.02 dB. The floor keeps the
// logarithm finite, so silence reads as -600 dB and still compares with a goal.
double Db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-30)); }

// --- files ---------------------------------------------------------------------------------------------

std::filesystem::path folder;

// Writes into the current folder and replaces a file of the same name, as Resampling does with
// each sweep tone. Samples are interleaved, so their count should be a multiple of the channels. A
// failure ends the program with 2, apart from the 1 of a missed goal.
std::string WriteFile(const std::string& name, int rate, int channels, const std::vector<float>& samples) {
    std::string path = (folder / name).string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    // Float samples keep values above 1.0 unclipped. The 1.2 sine and the kick in Pumping, which
    // starts near 1.16, rely on that to reach the mixer over full scale.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        std::exit(2);
    }
    // The count is in frames, not samples: a stereo vector of 96000 floats is written as 48000
    // frames.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
    return path;
}

// The angle is worked out from n each time rather than added up, so no phase error builds over a
// long tone.
std::vector<float> Sine(int rate, double seconds, double hz, double level, double phase = 0) {
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = static_cast<float>(level * std::sin(kTwoPi * hz * static_cast<double>(n) / rate + phase));
    return out;
}

std::vector<float> Left(const platform::AudioClip& clip) {
    std::vector<float> out(static_cast<size_t>(clip.FrameCount()));
    for (size_t f = 0; f < out.size(); ++f) out[f] = clip.SampleAt(static_cast<std::int64_t>(f), 0);
    return out;
}

// --- spectra -------------------------------------------------------------------------------------------

// A 7-term Blackman-Harris window: side lobes under -180 dB, far below any figure measured here.
std::vector<double> Window(size_t n) {
    static constexpr double a[] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                                   0.01081174209837, 0.00077658482522, 0.00001388721735};
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) {
        // Dividing by n, not n - 1, gives the periodic form of the window, which suits a Fourier
        // transform of n points.
        double x = kTwoPi * static_cast<double>(i) / static_cast<double>(n);
        double value = 0;
        // The odd terms are subtracted. At i = 0 every cosine is 1 and the terms cancel to almost
        // nothing; at i = n / 2 the odd cosines are -1, so all seven add up to 1, the window's
        // peak.
        for (int k = 0; k < 7; ++k) value += (k % 2 ? -a[k] : a[k]) * std::cos(k * x);
        w[i] = value;
    }
    return w;
}

// Forward transform in place and unscaled. The size must be a power of two, since both loops work
// by halving and doubling lengths.
void Fft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    // Puts the input in bit-reversed order, with j counting as i does but from the top bit down.
    // For n = 8, i = 1, 2, 3, 4 meets j = 4, 2, 6, 1. Swapping only when i < j keeps a pair from
    // being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -kTwoPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            // The factor starts again from 1 in each block, so the rounding error of the repeated
            // multiplication by step can't carry from one block to the next.
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

// A power of two, as Fft needs. At a mix rate of 48000 Hz it spans about 1.37 s, with bins about
// 0.73 Hz apart. The callers must supply at least this many frames after `from`, as nothing checks
// the range.
constexpr size_t kAnalysisFrames = 65536;

// Amplitude of the component at exactly `hz` over `kAnalysisFrames` frames from `from`.
double Amplitude(const std::vector<float>& x, size_t from, double hz) {
    static const std::vector<double> w = Window(kAnalysisFrames);
    std::complex<double> sum = 0;
    double weights = 0;
    for (size_t n = 0; n < kAnalysisFrames; ++n) {
        // Correlates with the exact frequency instead of reading the nearest bin, so a tone that
        // falls between two bins isn't read too low.
        sum += w[n] * static_cast<double>(x[from + n]) *
               std::polar(1.0, -kTwoPi * hz * static_cast<double>(n) / kRate);
        weights += w[n];
    }
    // A real sine has half its amplitude at +hz and half at -hz, hence the factor 2. Dividing by
    // the window's sum undoes the window's gain, so a 0.5 sine reads 0.5.
    return 2 * std::abs(sum) / weights;
}

// The strongest component more than 20 Hz away from `hz`, relative to the tone, in dB.
double WorstSpurDbc(const std::vector<float>& x, size_t from, double hz) {
    static const std::vector<double> w = Window(kAnalysisFrames);
    std::vector<std::complex<double>> bins(kAnalysisFrames);
    for (size_t n = 0; n < kAnalysisFrames; ++n) bins[n] = w[n] * static_cast<double>(x[from + n]);
    Fft(bins);
    const double binHz = static_cast<double>(kRate) / kAnalysisFrames;
    double tone = 0, spur = 0;
    // Bin 0 is skipped, so a constant offset doesn't count as a spur. The 20 Hz to each side of
    // the tone is about 27 bins at 48000 Hz, wide enough to keep the window's own main lobe out of
    // the spur figure.
    for (size_t k = 1; k < kAnalysisFrames / 2; ++k) {
        double magnitude = std::abs(bins[k]);
        if (std::abs(static_cast<double>(k) * binHz - hz) <= 20)
            tone = std::max(tone, magnitude);
        else
            spur = std::max(spur, magnitude);
    }
    return Db(spur / tone);
}

// --- true peak -----------------------------------------------------------------------------------------

// The peak of the signal between its samples too: 16 times oversampled by the very-high-quality resampler.
double TruePeak(const std::vector<float>& interleaved) {
    size_t frames = interleaved.size() / 2;
    // Room for 16 output frames per input frame and 32 spare ones. Only the `done` frames that the
    // resampler reports are searched for the peak.
    std::vector<float> up(frames * 16 * 2 + 64);
    size_t done = 0;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // Lengths are in frames per channel, not in floats. With no input/output specification given,
    // soxr takes and returns interleaved 32-bit floats.
    soxr_oneshot(kRate, kRate * 16.0, 2, interleaved.data(), frames, nullptr, up.data(), up.size() / 2, &done,
                 nullptr, &quality, nullptr);
    double peak = 0;
    for (size_t i = 0; i < done * 2; ++i) peak = std::max(peak, std::abs(static_cast<double>(up[i])));
    return peak;
}

// --- playing through the mixer -------------------------------------------------------------------------

// Every stem loaded from its file and started on one frame, rendered in blocks as the device would ask.
std::vector<float> PlayStems(const std::vector<std::string>& files, double seconds) {
    auto mixer = std::make_unique<platform::Mixer>();
    for (const std::string& file : files) {
        platform::ClipPtr clip = platform::LoadClip(file);
        if (!clip) std::exit(2);
        platform::VoiceId voice = mixer->CreateVoice();
        mixer->SetClip(voice, clip);
        mixer->SetBus(voice, platform::MixBus::Song);
        // All voices get the same start frame, set before the first Render, so the stems line up
        // to the sample however long each one took to load.
        mixer->PlayAtFrame(voice, 1024);
    }
    constexpr int kBlock = 1024;
    auto frames = static_cast<size_t>(seconds * kRate);
    // The last block may run past the end, so one extra block is allotted: at 48000 Hz, 4 s is
    // 187.5 blocks, and 188 are rendered. The surplus is cut off afterwards.
    std::vector<float> out(frames * 2 + kBlock * 2);
    for (size_t at = 0; at < frames; at += kBlock) mixer->Render(out.data() + at * 2, kBlock);
    out.resize(frames * 2);
    // Index 0 is now the stems' first frame, which lets Pumping and BuiltInSongTransparency
    // compare the output with their input by index. The result is therefore 1024 frames shorter
    // than `seconds`.
    out.erase(out.begin(), out.begin() + 2 * 1024);  // before the start
    return out;
}

// Takes the left channel instead of averaging both. Its callers write the same signal to both
// sides, so nothing is lost.
std::vector<float> Mono(const std::vector<float>& interleaved) {
    std::vector<float> out(interleaved.size() / 2);
    for (size_t f = 0; f < out.size(); ++f) out[f] = interleaved[2 * f];
    return out;
}

// --- the cases -----------------------------------------------------------------------------------------

void Resampling() {
    struct Case {
        int rate;
        double hz;
    };
    for (Case c : {Case{22050, 9000}, Case{32000, 13000}, Case{44100, 19000}}) {
        platform::ClipPtr clip =
            platform::LoadClip(WriteFile("tone.wav", c.rate, 1, Sine(c.rate, 2.0, c.hz, 0.5)));
        if (!clip) std::exit(2);
        std::vector<float> left = Left(*clip);
        // The analysed stretch is taken from the middle, so the tone's abrupt start and end stay
        // out of the spectrum. A 2 s tone at 48000 Hz gives from = (96000 - 65536) / 2 = 15232.
        size_t from = (left.size() - kAnalysisFrames) / 2;
        double spur = WorstSpurDbc(left, from, c.hz);
        double level = Db(Amplitude(left, from, c.hz) / 0.5);
        std::string name = Format("%.2f kHz source, ", c.rate / 1000.0) + Format("%.0f Hz tone", c.hz);
        Row("resampling, " + name + ": worst spur", Format("%.1f dBc", spur), "<= -90 dBc", spur <= -90);
        Row("resampling, " + name + ": level", Format("%+.3f dB", level), "within 0.1 dB",
            std::abs(level) <= 0.1);

        // The passband: tones up to 0.9 x the source's Nyquist frequency.
        double worst = 0;
        // The limit sits slightly over 0.9 so that rounding in the repeated additions can't drop
        // the last tone. For a 22.05 kHz source the 18 tones run from about 551 Hz to 9922.5 Hz.
        for (double fraction = 0.05; fraction <= 0.9001; fraction += 0.05) {
            double hz = fraction * c.rate / 2;
            platform::ClipPtr sweep =
                platform::LoadClip(WriteFile("sweep.wav", c.rate, 1, Sine(c.rate, 1.6, hz, 0.5)));
            std::vector<float> l = Left(*sweep);
            double deviation = Db(Amplitude(l, (l.size() - kAnalysisFrames) / 2, hz) / 0.5);
            // Compares magnitudes but keeps the sign, so the row shows whether the worst tone came
            // out too loud or too quiet.
            if (std::abs(deviation) > std::abs(worst)) worst = deviation;
        }
        Row("resampling, " + Format("%.2f kHz source: passband to 0.9 x Nyquist", c.rate / 1000.0),
            Format("%+.3f dB at worst", worst), "within 0.1 dB", std::abs(worst) <= 0.1);
    }
}

// Stems whose sum peaks at +3.6 dBFS: a kick, a bass, a bright lead and noise hats.
void HotStems() {
    const double seconds = 4;
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> kick(frames), bass(frames), lead(frames), hats(frames);
    std::uint32_t noise = 1;
    for (size_t n = 0; n < frames; ++n) {
        double t = static_cast<double>(n) / kRate;
        double beat = std::fmod(t, 0.5);
        // The sine's phase makes the pitch begin at 50 + 60 = 110 Hz and settle at 50 Hz as the
        // inner exponential dies away, while the outer one fades the hit.
        kick[n] = static_cast<float>(std::exp(-beat / 0.05) *
                                     std::sin(kTwoPi * (50 * beat + 60 * beat * std::exp(-beat / 0.02))));
        bass[n] = static_cast<float>(0.5 * std::sin(kTwoPi * 55 * t) + 0.2 * std::sin(kTwoPi * 110 * t));
        double l = 0;
        // Adds sawtooth harmonics at 1/h up to h = 22, which is 19360 Hz. Stopping below 20 kHz
        // keeps the lead free of aliases.
        for (int h = 1; h * 880 < 20000; ++h) l += std::sin(kTwoPi * 880 * h * t) / h;
        lead[n] = static_cast<float>(0.25 * l);
        // The unsigned product wraps at 2^32 by definition. With the fixed seed, each run gets the
        // same noise and so the same peak.
        noise = noise * 1664525u + 1013904223u;
        double white = static_cast<double>(noise) / 4294967296.0 * 2 - 1;
        hats[n] = static_cast<float>(std::fmod(t, 0.25) < 0.03 ? 0.6 * white : 0.0);
    }
    double peak = 0;
    for (size_t n = 0; n < frames; ++n)
        peak = std::max(peak, std::abs(double(kick[n]) + bass[n] + lead[n] + hats[n]));
    // The factor comes from the peak of the sum, not of any one stem: 10^(3.6 / 20) is about
    // 1.514. Using it on all four stems keeps their balance.
    float scale = static_cast<float>(std::pow(10.0, 3.6 / 20) / peak);
    for (auto* stem : {&kick, &bass, &lead, &hats})
        for (float& s : *stem) s *= scale;
    std::vector<std::string> files;
    std::vector<float> stereo(frames * 2);
    int i = 0;
    for (auto* stem : {&kick, &bass, &lead, &hats}) {
        for (size_t n = 0; n < frames; ++n) stereo[2 * n] = stereo[2 * n + 1] = (*stem)[n];
        files.push_back(WriteFile("stem" + std::to_string(i++) + ".wav", kRate, 2, stereo));
    }
    double tp = Db(TruePeak(PlayStems(files, seconds)));
    Row("true peak of the output, hot stems (+3.6 dBFS in)", Format("%+.2f dBTP", tp), "<= -1.0 dBTP",
        tp <= -1.0);

    // Samples at 45 degrees of a quarter-rate sine read 0.85 of its 1.2 peak.
    std::vector<float> high = Sine(kRate, 2, 12000, 1.2, std::numbers::pi / 4);
    std::vector<float> highStereo(high.size() * 2);
    for (size_t n = 0; n < high.size(); ++n) highStereo[2 * n] = highStereo[2 * n + 1] = high[n];
    // The samples themselves reach only about 0.849, under the ceiling of about 0.891, while the
    // wave between them reaches 1.2. Only a limiter that looks between the samples can meet this
    // goal.
    tp = Db(TruePeak(PlayStems({WriteFile("high.wav", kRate, 2, highStereo)}, 2)));
    Row("true peak of the output, 12 kHz sine at 1.2", Format("%+.2f dBTP", tp), "<= -1.0 dBTP", tp <= -1.0);
}

// A sustained 1 kHz tone under a kick every half second; the two peak together at +3.6 dBFS.
void Pumping() {
    // The kick gets what the tone leaves of the 1.514 total: about 1.164 beside 0.35.
    const double seconds = 6, tone = 0.35, kickLevel = std::pow(10.0, 3.6 / 20) - tone, hz = 1000;
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> held(frames * 2), kick(frames * 2);
    std::vector<double> sum(frames);
    for (size_t n = 0; n < frames; ++n) {
        double t = static_cast<double>(n) / kRate;
        double beat = std::fmod(t, 0.5);
        // The quarter-turn phase starts each kick at its greatest value, so the limiter meets the
        // overshoot at once instead of on a slope.
        double k = kickLevel * std::exp(-beat / 0.04) * std::sin(kTwoPi * 60 * beat + std::numbers::pi / 2);
        double h = tone * std::sin(kTwoPi * hz * t);
        held[2 * n] = held[2 * n + 1] = static_cast<float>(h);
        kick[2 * n] = kick[2 * n + 1] = static_cast<float>(k);
        sum[n] = static_cast<double>(held[2 * n]) + kick[2 * n];
    }
    std::vector<float> out = Mono(
        PlayStems({WriteFile("held.wav", kRate, 2, held), WriteFile("kick.wav", kRate, 2, kick)}, seconds));
    // The tone's level: demodulated, then averaged over one period and over 10 ms (centred).
    std::vector<std::complex<double>> base(out.size());
    // Multiplying by this rotation moves the tone to 0 Hz, where its size can be read at each
    // frame; the 2 makes up for the half left at -hz. That half lands at 2000 Hz and cancels over
    // the one-period average.
    for (size_t n = 0; n < out.size(); ++n)
        base[n] =
            static_cast<double>(out[n]) * std::polar(2.0, -kTwoPi * hz * static_cast<double>(n) / kRate);
    // A running-sum moving average, written width / 2 frames back so that a dip isn't shown late.
    // The first values come from a window not yet full and read low, and the last width / 2 stay
    // zero, so neither end may be measured.
    auto average = [](const std::vector<std::complex<double>>& x, size_t width) {
        std::vector<std::complex<double>> y(x.size());
        std::complex<double> running = 0;
        for (size_t n = 0; n < x.size(); ++n) {
            running += x[n];
            if (n >= width) running -= x[n - width];
            if (n >= width / 2) y[n - width / 2] = running / static_cast<double>(width);
        }
        return y;
    };
    std::vector<std::complex<double>> level = average(average(base, kRate / 1000), kRate / 100);
    double underKick = 0, between = 0, recovery = 0;
    // The first two beats are left out, and so is the last. At 48000 Hz, beat 11 would end at
    // frame 288000, but PlayStems returns only 286976 frames.
    for (int beat = 2; beat < static_cast<int>(seconds / 0.5) - 1; ++beat) {
        size_t start = static_cast<size_t>(beat * 0.5 * kRate), next = start + kRate / 2;
        size_t lastOver = start;
        for (size_t n = start; n < next; ++n)
            if (std::abs(sum[n]) > kCeiling) lastOver = n;
        size_t back = lastOver;
        // Staying 10 ms away from both ends of the beat keeps the averaging windows from reaching
        // into the neighbouring beats.
        for (size_t n = start + kRate / 100; n < next - kRate / 100; ++n) {
            double dip = -Db(std::abs(level[n]) / tone);
            underKick = std::max(underKick, dip);
            // kRate / 20 is 50 ms. Dips before that count only towards underKick.
            if (n >= lastOver + kRate / 20) between = std::max(between, dip);
            if (dip > 0.1) back = n;
        }
        // `back` is the last frame still more than 0.1 dB down. If the tone was back before the
        // last over, the difference isn't positive and the maximum leaves `recovery` unchanged.
        recovery = std::max(recovery, static_cast<double>(back - lastOver) / kRate * 1000);
    }
    Row("pumping, 1 kHz tone under a kick: dip after the kick", Format("%.2f dB", between),
        "<= 1 dB (from 50 ms after)", between <= 1);
    Row("pumping: back within 0.1 dB after the kick's last over", Format("%.0f ms", recovery),
        "(was 100-200 ms)", true);
    Row("pumping: dip while the kick is over the ceiling", Format("%.2f dB", underKick), "(the over itself)",
        true);
}

void BassDistortion() {
    const double seconds = 4;
    // 2.9 dB above the ceiling is an amplitude of about 1.245, so the limiter has to work through
    // the whole tone.
    double level = kCeiling * std::pow(10.0, 2.9 / 20);
    std::vector<float> bass = Sine(kRate, seconds, 50, level);
    std::vector<float> stereo(bass.size() * 2);
    for (size_t n = 0; n < bass.size(); ++n) stereo[2 * n] = stereo[2 * n + 1] = bass[n];
    std::vector<float> out = Mono(PlayStems({WriteFile("bass.wav", kRate, 2, stereo)}, seconds));
    // The stretch ends a quarter of a second before the end of the output, well after the
    // limiter's response to the tone's start.
    size_t from = out.size() - kAnalysisFrames - kRate / 4;
    double fundamental = Amplitude(out, from, 50), harmonics = 0;
    // Harmonics 2 to 20 are 100 Hz to 1000 Hz. Their squares are added and the root is taken
    // afterwards, because separate frequencies add by power.
    for (int k = 2; k <= 20; ++k) harmonics += std::pow(Amplitude(out, from, 50.0 * k), 2);
    double thd = 100 * std::sqrt(harmonics) / fundamental;
    Row("bass distortion while limiting, 50 Hz 2.9 dB over: THD", Format("%.3f %%", thd), "<= 0.1 %",
        thd <= 0.1);
}

// The built-in song, every layer at once: what comes out is the plain sum of the layers, sample for sample.
void BuiltInSongTransparency() {
    std::vector<std::string> files = ListSongLayerFiles(std::string(CATSTAGE_ASSET_DIR) + "/song");
    std::vector<platform::ClipPtr> clips;
    for (const std::string& file : files) clips.push_back(platform::LoadClip(file));
    std::vector<float> out = PlayStems(files, 8);
    size_t differ = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        const auto frame = static_cast<std::int64_t>(i / 2);
        // Float addition rounds differently in a different order, so the layers are added in the
        // order in which PlayStems hands them to the mixer.
        for (const auto& clip : clips) sum += clip->SampleAt(frame, static_cast<int>(i % 2)) * 1.0f;
        // An exact comparison is intended: a change in the last bit already counts as a
        // difference.
        if (out[i] != sum) ++differ;
    }
    Row("built-in song, all layers: samples unlike the layers' sum",
        std::to_string(differ) + " of " + std::to_string(out.size()), "0 (bit-transparent)", differ == 0);
}

void DroppedPasses() {
    std::filesystem::path layers = folder / "layers";
    std::filesystem::create_directories(layers);
    for (const char* name : {"a.wav", "b.wav"}) {
        std::vector<float> stereo(static_cast<size_t>(kRate / 4) * 2, 0.1f);
        // WriteFile always writes to `folder`, so it is pointed at the layers' directory for this
        // one call and then put back for the later cases.
        std::filesystem::path saved = folder;
        folder = layers;
        WriteFile(name, kRate, 2, stereo);
        folder = saved;
    }
    struct Case {
        double dt;
        int block;
    };
    // A layer lasts 0.25 s, so a step of 1.0 s spans four pass starts and a step of 0.2 s less
    // than one. The cases thus cover passes both longer and shorter than a step.
    for (Case c : {Case{0.2, 4096}, Case{0.5, 1024}, Case{1.0, 1024}}) {
        platform::Engine engine;
        auto& audio = platform::AudioSystem::Install(engine, platform::AudioSystem::CreateOffline(c.block));
        AppOptions options;
        options.tracksDir = layers.string();
        MusicManager* music = BuildMusicLoop(engine, options, nullptr);
        engine.Step(c.dt);
        music->AddCat(0);
        const std::int64_t first = std::llround(music->ScheduledStartTime() * kRate);
        while (engine.Time().unscaledTime < 108.5) engine.Step(c.dt);
        // The look-ahead is added because the mixer has to have mixed that many frames beyond the
        // ones already heard, and a pass starting among them has begun too.
        std::int64_t clock = audio.ClockFrames() + platform::Limiter::kLookAheadFrames;
        // clock - 1 is the last frame reached, and a pass counts once its first frame is reached.
        // With first = 0 and passes of 12000 frames, clock = 12000 gives 1 and clock = 12001 gives
        // 2.
        std::int64_t begun = (clock - 1 - first) / (kRate / 4) + 1;
        auto started = static_cast<std::int64_t>(audio.GetMixer().StartCount(music->tracks[0]->MixerVoice()));
        std::int64_t dropped = begun - started;
        Row(Format("passes dropped, 0.25 s layers, --dt %.1f", c.dt) + " --block-frames " +
                std::to_string(c.block),
            std::to_string(dropped) + " of " + std::to_string(begun), "0", dropped == 0);
    }
}

void Downmix() {
    std::vector<float> tone = Sine(kRate, 1, 1000, 0.5);
    std::vector<float> six(tone.size() * 6, 0.0f);
    // In the WAV channel order for six channels, index 2 is the front centre. The other five stay
    // silent, so whatever is heard left and right comes from it.
    for (size_t n = 0; n < tone.size(); ++n) six[6 * n + 2] = tone[n];
    platform::ClipPtr clip = platform::LoadClip(WriteFile("six.wav", kRate, 6, six));
    if (!clip) std::exit(2);
    double left = 0, right = 0;
    for (std::int64_t f = 0; f < clip->FrameCount(); ++f) {
        left = std::max(left, std::abs(static_cast<double>(clip->SampleAt(f, 0))));
        right = std::max(right, std::abs(static_cast<double>(clip->SampleAt(f, 1))));
    }
    // The quieter side is judged, so a centre that reached only one side would miss the goal. An
    // equal-power split is 1 / sqrt(2), or -3.01 dB: 0.5 becomes about 0.354.
    double db = Db(std::min(left, right) / 0.5);
    Row("6-channel layer, sound in the centre channel: L/R level", Format("%.2f dB", db),
        "-3 dB (centre at -3 dB)", std::abs(db + 3.01) < 0.05);
}

// The sound service's music: played, then faded out, over and over.
void MusicSlots() {
    platform::Engine engine;
    platform::AudioSystem::Install(engine, platform::AudioSystem::CreateOffline(1024));
    AudioManager* manager = nullptr;
    {
        platform::Engine::BuildScope scope(engine);
        manager = &engine.CreateObject("Audio").AddComponent<AudioManager>([](AudioManager& m) {
            AudioFile theme;
            theme.audioName = "theme";
            theme.audioClip = platform::MakeClip("theme", std::vector<float>(48000 * 2, 0.1f));
            theme.isLooping = true;
            m.audioFiles.push_back(theme);
        });
    }
    engine.Step(1.0 / 60);
    int firstSilent = 0;
    const int plays = 600;
    // Stops at the first play that isn't heard, and 0 means there was none. The many rounds are
    // there to show a source that isn't given back after its fade, since one or two plays would
    // not use up a limited supply.
    for (int play = 1; play <= plays && !firstSilent; ++play) {
        manager->PlayMusic("theme", 1);
        engine.Step(1.0 / 60);
        auto& source = manager->audioFiles[0].source;
        if (!source || !source->IsPlaying()) firstSilent = play;
        manager->FadeOut("theme", 0);
        // Gives the zero-length fade a few frames to finish before the same music is asked for
        // again.
        for (int i = 0; i < 3; ++i) engine.Step(1.0 / 60);
    }
    Row("music played and faded out, over and over: first silent play",
        firstSilent ? "#" + std::to_string(firstSilent) : "none of " + std::to_string(plays), "none",
        firstSilent == 0);
}

}  // namespace

int main() {
    // mkdtemp writes the finished name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sound_quality_XXXXXX";
    if (!mkdtemp(pattern)) return 2;
    folder = pattern;
    // Discards log messages so that they don't break up the table of figures.
    platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    std::printf("%-58s %-34s %-30s\n", "measured", "figure", "goal");
    Resampling();
    HotStems();
    Pumping();
    BassDistortion();
    BuiltInSongTransparency();
    DroppedPasses();
    Downmix();
    MusicSlots();
    std::filesystem::remove_all(folder);
    std::printf("%d goal(s) missed\n", missed);
    // 0 means that every goal was met and 1 that some were missed; 2 is kept for a setup that
    // failed, such as a file that can't be written or loaded.
    return missed ? 1 : 0;
}
