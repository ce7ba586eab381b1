// Song generator: synthesises the two built-in songs, each as eight layers of equal length that loop
// seamlessly and fit together in any combination, plus the short effects, as 16-bit WAV files.
//
//   songgen OUT_DIR [--report]   writes OUT_DIR/song/NN_name.wav, OUT_DIR/song/song.json (tempo and
//                                instruments) and OUT_DIR/sfx/name.wav
//
// The song: 120 BPM, 8 bars of 4/4 in A minor (Am F C G, twice), 16 s, so one pass is exact in binary. Notes
// that ring past the end of the bar 8 are folded back onto the start, and the echoes run around the loop,
// so a pass that follows itself has no seam.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBars = 8;
constexpr int kBeatsPerBar = 4;
constexpr int kTailFrames = 3 * kRate;  // room for notes ringing past the end before they are folded back
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

struct Note {
    double beat;   // from the start of the song
    double beats;  // length
    int midi;
};

// What sets one song apart from another: its tempo, its key (chords, melody, sung notes) and its feel. Set
// before any layer renders, read by all of them.
struct SongParameters {
    double bpm = 120;
    double beatSeconds = 0.5;
    double sixteenthSeconds = 0.125;
    int loopFrames = 0;
    int chordRoots[kBars];
    std::vector<int> chordVoicings[kBars];
    std::vector<Note> melody;
    int sung[kBars][2];
    double swingBeats = 0;  // how late the off-beat eighths come
    bool laidBack = false;  // a kick on 1 and the "and" of 3, and everything through a warm low-pass
    void SetTempo(double beatsPerMinute) {
        bpm = beatsPerMinute;
        beatSeconds = 60.0 / bpm;
        sixteenthSeconds = beatSeconds / 4;
        loopFrames = static_cast<int>(std::lround(kBars * kBeatsPerBar * beatSeconds * kRate));
    }
};
SongParameters song;

double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Deterministic noise, so every build writes the same files.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) / 2147483648.0f - 1.0f;
    }

  private:
    std::uint32_t state_;
};

// Topology-preserving state-variable filter: low, band and high outputs from one input.
class Svf {
  public:
    void Set(double cutoffHz, double q) {
        cutoffHz = std::clamp(cutoffHz, 10.0, kRate * 0.45);
        g_ = std::tan(kPi * cutoffHz / kRate);
        k_ = 1.0 / q;
        a1_ = 1.0 / (1.0 + g_ * (g_ + k_));
        a2_ = g_ * a1_;
        a3_ = g_ * a2_;
    }
    void Process(double input) {
        double v3 = input - ic2_;
        double v1 = a1_ * ic1_ + a2_ * v3;
        double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        low = v2;
        band = v1;
        high = input - k_ * v1 - v2;
    }
    double low = 0, band = 0, high = 0;

  private:
    double g_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

// Band-limited step correction for saw and square oscillators.
double PolyBlep(double phase, double increment) {
    if (phase < increment) {
        double t = phase / increment;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - increment) {
        double t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double Saw(double phase, double increment) { return 2.0 * phase - 1.0 - PolyBlep(phase, increment); }

double Square(double phase, double increment) {
    double value = phase < 0.5 ? 1.0 : -1.0;
    value += PolyBlep(phase, increment);
    value -= PolyBlep(std::fmod(phase + 0.5, 1.0), increment);
    return value;
}

// Attack, hold at full level until `gateSeconds`, then an exponential release.
double GateEnvelope(double t, double attack, double gateSeconds, double release) {
    if (t < 0) return 0;
    double level = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    if (t > gateSeconds) level *= std::exp(-(t - gateSeconds) / release);
    return level;
}

struct Stereo {
    std::vector<float> left, right;
    Stereo() : left(song.loopFrames + kTailFrames, 0.0f), right(song.loopFrames + kTailFrames, 0.0f) {}
    // Equal-power pan: -1 left, +1 right.
    void Add(int frame, double value, double pan = 0) {
        if (frame < 0 || frame >= static_cast<int>(left.size())) return;
        double angle = (pan + 1) * kPi / 4;
        left[static_cast<size_t>(frame)] += static_cast<float>(value * std::cos(angle));
        right[static_cast<size_t>(frame)] += static_cast<float>(value * std::sin(angle));
    }
};

int FrameAt(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }
// Off-beat eighths come late by the song's swing, the sixteenths around them half as late.
double BeatTime(int bar, double beat) {
    double inBeat = beat - std::floor(beat);
    if (std::abs(inBeat - 0.5) < 1e-9) beat += song.swingBeats;
    if (std::abs(inBeat - 0.25) < 1e-9 || std::abs(inBeat - 0.75) < 1e-9) beat += song.swingBeats / 2;
    return (bar * kBeatsPerBar + beat) * song.beatSeconds;
}

// Renders `seconds` of a voice starting at `startSeconds`; `sample(t)` gives the value at t seconds into it.
void RenderNote(Stereo& out, double startSeconds, double seconds, double pan,
                const std::function<double(double)>& sample) {
    int first = FrameAt(startSeconds);
    int count = FrameAt(seconds);
    // The last 10 ms fade out, so a note cut at the end of its window leaves no step behind.
    const int fade = std::min(count, kRate / 100);
    for (int i = 0; i < count; ++i) {
        double value = sample(static_cast<double>(i) / kRate);
        if (i >= count - fade) value *= static_cast<double>(count - i) / fade;
        out.Add(first + i, value, pan);
    }
}

Stereo Kick() {
    Stereo out;
    for (int bar = 0; bar < kBars; ++bar) {
        std::vector<double> beats =
            song.laidBack ? std::vector<double>{0, 2.5} : std::vector<double>{0, 1, 2, 3};
        if (bar == kBars - 1) beats.push_back(3.5);  // a push into the next pass
        for (double beat : beats) {
            double phase = 0;
            RenderNote(out, BeatTime(bar, beat), 0.45, 0, [&phase](double t) {
                double hz = 48 + 110 * std::exp(-t / 0.035);
                phase += hz / kRate;
                double body = std::sin(kTwoPi * phase) * std::exp(-t / 0.16);
                double click = std::sin(kTwoPi * 1800 * t) * std::exp(-t / 0.002) * 0.3;
                return std::tanh(1.6 * (body + click)) * 0.9;
            });
        }
    }
    return out;
}

Stereo SnareAndHats() {
    Stereo out;
    Noise noise(0x5eed01);
    for (int bar = 0; bar < kBars; ++bar) {
        for (double beat : {1.0, 3.0}) {
            Svf band;
            band.Set(2200, 0.8);
            RenderNote(out, BeatTime(bar, beat), 0.3, 0.05, [&](double t) {
                band.Process(noise.Next());
                double body = std::sin(kTwoPi * 190 * t) * std::exp(-t / 0.05) * 0.6;
                double snap = band.band * std::exp(-t / 0.075) * 1.4;
                // Saturation rounds the first crack off, so the snare sits with the hats instead of over
                // them.
                return std::tanh(1.8 * (body + snap)) * 0.45;
            });
        }
        for (int step = 0; step < 16; ++step) {
            bool offbeat = step % 4 == 2;
            bool eighth = step % 2 == 0;
            bool open = bar % 2 == 1 && step == 14;
            double level = open ? 0.5 : offbeat ? 0.6 : eighth ? 0.38 : 0.18;
            double decay = open ? 0.18 : 0.03;
            Svf high;
            high.Set(7500, 0.7);
            RenderNote(out, BeatTime(bar, step / 4.0), open ? 0.6 : 0.15, -0.3, [&, level, decay](double t) {
                high.Process(noise.Next());
                return high.high * level * std::exp(-t / decay) * std::min(1.0, t / 0.0008);
            });
        }
    }
    return out;
}

Stereo Bass() {
    Stereo out;
    // Eighths: root, root, octave, root, ... with a rest that lets the kick through.
    const double kSteps[] = {0, 0.75, 1.5, 2, 2.5, 3, 3.5};
    const int kOffsets[] = {0, 0, 12, 0, 0, 12, 7};
    for (int bar = 0; bar < kBars; ++bar) {
        for (size_t n = 0; n < std::size(kSteps); ++n) {
            double hz = MidiToHz(song.chordRoots[bar] - 12 + kOffsets[n]);
            double phase = 0;
            Svf low;
            double gate = n == 0 ? 0.6 : 0.2;
            int counter = 0;
            double start = BeatTime(bar, kSteps[n]);
            RenderNote(out, start, gate + 0.25, 0, [&, hz, gate, start](double t) {
                double increment = hz / kRate;
                phase = std::fmod(phase + increment, 1.0);
                if (counter++ % 16 == 0) low.Set(180 + 1400 * std::exp(-t / 0.07), 1.1);
                double tone = 0.7 * Saw(phase, increment) + 0.5 * std::sin(kTwoPi * phase);
                low.Process(tone);
                // The bass makes way for every kick, so the two add up to a punch rather than a peak.
                double sinceBeat = std::fmod(start + t, song.beatSeconds);
                double duck = 1 - 0.55 * std::exp(-sinceBeat / 0.06);
                return low.low * GateEnvelope(t, 0.004, gate, 0.04) * duck * 0.8;
            });
        }
    }
    return out;
}

// Two-operator FM, the bell-and-felt tone of an electric piano. The envelopes step by a fixed ratio per
// frame.
class Keys {
  public:
    Keys(double hz, double gate) : hz_(hz), gate_(gate) {}
    double operator()(double t) {
        double modulator = std::sin(kTwoPi * hz_ * t) * (0.4 + 2.2 * brightness_);
        double value = std::sin(kTwoPi * hz_ * t + modulator) * level_ * std::min(1.0, t / 0.003);
        brightness_ *= kBrightnessStep;
        level_ *= t > gate_ ? kDecayStep * kReleaseStep : kDecayStep;
        return value;
    }

  private:
    static inline const double kBrightnessStep = std::exp(-1.0 / (0.25 * kRate));
    static inline const double kDecayStep = std::exp(-1.0 / (1.2 * kRate));
    static inline const double kReleaseStep = std::exp(-1.0 / (0.12 * kRate));
    double hz_, gate_;
    double brightness_ = 1, level_ = 1;
};

Stereo Chords() {
    Stereo out;
    // A syncopated pattern in sixteenths: where each hit starts and how long it is held.
    const int kHits[][2] = {{0, 5}, {6, 3}, {10, 5}};
    for (int bar = 0; bar < kBars; ++bar) {
        for (const auto& hit : kHits) {
            double gate = hit[1] * song.sixteenthSeconds;
            const auto& notes = song.chordVoicings[bar];
            for (size_t n = 0; n < notes.size(); ++n) {
                double hz = MidiToHz(notes[n]);
                double pan = (static_cast<double>(n) - 1) * 0.35;
                // A pair of slightly detuned copies, one per side, makes it wide.
                RenderNote(out, BeatTime(bar, hit[0] / 4.0), gate + 0.45, pan - 0.2, Keys(hz * 0.9985, gate));
                RenderNote(out, BeatTime(bar, hit[0] / 4.0), gate + 0.45, pan + 0.2, Keys(hz * 1.0015, gate));
            }
        }
    }
    return out;
}

Stereo Arpeggio() {
    Stereo out;
    const int kOrder[] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1, 2, 3};
    for (int bar = 0; bar < kBars; ++bar) {
        const auto& chord = song.chordVoicings[bar];
        std::vector<int> tones = {chord[0] + 12, chord[1] + 12, chord[2] + 12, chord[0] + 24, chord[1] + 24};
        for (int step = 0; step < 16; ++step) {
            double hz = MidiToHz(tones[static_cast<size_t>(kOrder[step])]);
            double phase = 0;
            Svf low;
            int counter = 0;
            double accent = step % 4 == 0 ? 1.0 : 0.75;
            RenderNote(out, BeatTime(bar, step / 4.0), 0.35, step % 2 == 0 ? 0.35 : -0.1,
                       [&, hz, accent](double t) {
                           double increment = hz / kRate;
                           phase = std::fmod(phase + increment, 1.0);
                           if (counter++ % 16 == 0) low.Set(900 + 3800 * std::exp(-t / 0.05), 0.9);
                           low.Process(Square(phase, increment) * 0.6 + Saw(phase, increment) * 0.4);
                           return low.low * std::exp(-t / 0.09) * std::min(1.0, t / 0.002) * 0.3 * accent;
                       });
        }
    }
    return out;
}

Stereo Lead() {
    Stereo out;
    for (const Note& note : song.melody) {
        double hz = MidiToHz(note.midi);
        double gate = note.beats * song.beatSeconds * 0.9;
        double phase = 0;
        Svf low;
        low.Set(3200, 0.7);
        RenderNote(out, note.beat * song.beatSeconds, gate + 0.4, 0.1, [&, hz, gate](double t) {
            // Vibrato comes in after the attack, as a player's would.
            double depth = 0.004 * std::clamp((t - 0.18) / 0.25, 0.0, 1.0);
            double increment = hz * (1 + depth * std::sin(kTwoPi * 5.2 * t)) / kRate;
            phase = std::fmod(phase + increment, 1.0);
            double triangle = 1 - 4 * std::abs(phase - 0.5);
            low.Process(0.75 * triangle + 0.25 * Square(phase, increment));
            return low.low * GateEnvelope(t, 0.012, gate, 0.08) * 0.32;
        });
    }
    return out;
}

// A sung vowel: a saw through three formant band-passes gliding from "ah" to "oo".
Stereo VoiceSynth() {
    Stereo out;
    const double kAh[3] = {800, 1150, 2900};
    const double kOo[3] = {350, 700, 2500};
    const double kGains[3] = {1.0, 0.55, 0.2};
    Noise breath(0x5eed07);
    for (int bar = 0; bar < kBars; ++bar) {
        for (int part = 0; part < 2; ++part) {
            double hz = MidiToHz(song.sung[bar][part]);
            double gate = kBeatsPerBar * song.beatSeconds - 0.15;
            double phase = part * 0.37;
            Svf formants[3];
            int counter = 0;
            double pan = part == 0 ? -0.45 : 0.45;
            RenderNote(out, BeatTime(bar, 0), gate + 0.8, pan, [&, hz, gate](double t) {
                double vibrato = 1 + 0.005 * std::sin(kTwoPi * 5.5 * t + part) * std::min(1.0, t / 0.6);
                double increment = hz * vibrato / kRate;
                phase = std::fmod(phase + increment, 1.0);
                if (counter++ % 32 == 0) {
                    double morph = 0.5 - 0.5 * std::cos(kPi * std::min(1.0, t / gate));
                    for (int f = 0; f < 3; ++f)
                        formants[f].Set(kAh[f] + (kOo[f] - kAh[f]) * morph, 7 + 3 * f);
                }
                double source = Saw(phase, increment) + 0.05 * breath.Next();
                double value = 0;
                for (int f = 0; f < 3; ++f) {
                    formants[f].Process(source);
                    value += formants[f].band * kGains[f];
                }
                return value * GateEnvelope(t, 0.25, gate, 0.3) * 0.5;
            });
        }
    }
    return out;
}

Stereo Percussion() {
    Stereo out;
    Noise noise(0x5eed08);
    for (int bar = 0; bar < kBars; ++bar) {
        for (int step = 0; step < 16; ++step) {
            Svf band;
            band.Set(6500, 1.2);
            double accent = step % 4 == 2 ? 1.0 : step % 2 == 1 ? 0.55 : 0.75;
            RenderNote(out, BeatTime(bar, step / 4.0), 0.09, 0.5, [&, accent](double t) {
                band.Process(noise.Next());
                double swell = std::min(1.0, t / 0.01) * std::exp(-t / 0.03);
                return band.band * swell * 0.5 * accent;
            });
        }
        // Congas: high on 7 and 10, low on 14 (in sixteenths).
        const int kConga[][2] = {{7, 0}, {10, 0}, {14, 1}};
        for (const auto& hit : kConga) {
            double hz = hit[1] ? 196 : 294;
            RenderNote(out, BeatTime(bar, hit[0] / 4.0), 0.3, hit[1] ? -0.2 : -0.4, [hz](double t) {
                double bend = 1 + 0.25 * std::exp(-t / 0.012);
                return std::sin(kTwoPi * hz * bend * t) * std::exp(-t / 0.09) * 0.45;
            });
        }
    }
    // A clave in a three-two figure over each pair of bars.
    for (int pair = 0; pair < kBars / 2; ++pair) {
        for (int step : {0, 6, 12, 20, 24}) {
            RenderNote(out, BeatTime(pair * 2, step / 4.0), 0.12, 0.25, [](double t) {
                double knock = std::sin(kTwoPi * 2450 * t) + 0.3 * std::sin(kTwoPi * 3900 * t);
                return knock * std::exp(-t / 0.018) * std::min(1.0, t / 0.0005) * 0.22;
            });
        }
    }
    return out;
}

// Adds what rang past the end of the pass onto its start, so the loop seam is silent.
void FoldTail(Stereo& layer) {
    for (int i = 0; i < kTailFrames; ++i) {
        layer.left[static_cast<size_t>(i)] += layer.left[static_cast<size_t>(song.loopFrames + i)];
        layer.right[static_cast<size_t>(i)] += layer.right[static_cast<size_t>(song.loopFrames + i)];
    }
    layer.left.resize(song.loopFrames);
    layer.right.resize(song.loopFrames);
}

// A ping-pong echo run twice round the loop, so the echoes at the start come from the end of the pass.
void LoopEcho(Stereo& layer, double delaySeconds, double feedback, double wet) {
    const int delay = FrameAt(delaySeconds);
    std::vector<float> echoLeft(static_cast<size_t>(delay), 0.0f),
        echoRight(static_cast<size_t>(delay), 0.0f);
    Svf toneLeft, toneRight;
    toneLeft.Set(3000, 0.7);
    toneRight.Set(3000, 0.7);
    std::vector<float> outLeft(song.loopFrames), outRight(song.loopFrames);
    int cursor = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < song.loopFrames; ++i) {
            float delayedLeft = echoLeft[static_cast<size_t>(cursor)];
            float delayedRight = echoRight[static_cast<size_t>(cursor)];
            float dryLeft = layer.left[static_cast<size_t>(i)];
            float dryRight = layer.right[static_cast<size_t>(i)];
            toneLeft.Process(0.5f * (dryLeft + dryRight) + delayedRight * feedback);
            toneRight.Process(delayedLeft * feedback);
            echoLeft[static_cast<size_t>(cursor)] = static_cast<float>(toneLeft.low);
            echoRight[static_cast<size_t>(cursor)] = static_cast<float>(toneRight.low);
            cursor = (cursor + 1) % delay;
            outLeft[static_cast<size_t>(i)] = dryLeft + static_cast<float>(wet) * delayedLeft;
            outRight[static_cast<size_t>(i)] = dryRight + static_cast<float>(wet) * delayedRight;
        }
    }
    layer.left = std::move(outLeft);
    layer.right = std::move(outRight);
}

double Rms(const Stereo& layer) {
    double sum = 0;
    for (size_t i = 0; i < layer.left.size(); ++i)
        sum += layer.left[i] * layer.left[i] + layer.right[i] * layer.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(layer.left.size())));
}

void Scale(Stereo& layer, double gain) {
    for (float& s : layer.left) s = static_cast<float>(s * gain);
    for (float& s : layer.right) s = static_cast<float>(s * gain);
}

double Peak(const std::vector<float>& left, const std::vector<float>& right) {
    float peak = 0;
    for (size_t i = 0; i < left.size(); ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    return peak;
}

double Db(double value) { return 20 * std::log10(value); }

// Halves every layer's distance in RMS loudness from the median layer, so each cat alone is clearly heard
// while the loud-to-quiet order of the layers, and so the song's character, stays.
void BalanceLoudness(std::vector<Stereo>& layers) {
    std::vector<double> rmsDb;
    for (const Stereo& layer : layers) rmsDb.push_back(Db(Rms(layer)));
    std::vector<double> sorted = rmsDb;
    std::sort(sorted.begin(), sorted.end());
    size_t middle = sorted.size() / 2;
    double medianDb = sorted.size() % 2 ? sorted[middle] : 0.5 * (sorted[middle - 1] + sorted[middle]);
    for (size_t n = 0; n < layers.size(); ++n) {
        double targetDb = medianDb + 0.5 * (rmsDb[n] - medianDb);
        Scale(layers[n], std::pow(10.0, (targetDb - rmsDb[n]) / 20));
    }
}

bool WriteWav(const std::filesystem::path& path, const std::vector<float>& left,
              const std::vector<float>& right) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "songgen: cannot write %s\n", path.string().c_str());
        return false;
    }
    auto put32 = [file](std::uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, file);
    };
    auto put16 = [file](std::uint16_t v) {
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, file);
    };
    const auto frames = static_cast<std::uint32_t>(left.size());
    const std::uint32_t dataBytes = frames * 4;
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);  // PCM
    put16(2);
    put32(kRate);
    put32(kRate * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(dataBytes);
    // Triangular dither keeps quiet tails from turning into distortion at 16 bits.
    Noise dither(0xd17e);
    std::vector<std::int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        for (int c = 0; c < 2; ++c) {
            double value = (c == 0 ? left[i] : right[i]) * 32767.0 + 0.5 * (dither.Next() + dither.Next());
            pcm[2 * i + static_cast<size_t>(c)] =
                static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
        }
    }
    std::vector<unsigned char> bytes(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        auto value = static_cast<std::uint16_t>(pcm[i]);
        bytes[2 * i] = static_cast<unsigned char>(value);
        bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    bool ok = std::fclose(file) == 0;
    if (!ok) std::fprintf(stderr, "songgen: cannot finish %s\n", path.string().c_str());
    return ok;
}

struct Layer {
    const char* name;
    const char* instrument;  // the name a player sees on the cat's tile
    Stereo (*render)();
    double peakDb;  // level against the others, before the loudness balance and the song's one gain
    double echoSeconds;
    double echoWet;
};

// The song's metadata beside its layers: the tempo the stage keeps time by, and each layer's instrument.
bool WriteMetadata(const std::filesystem::path& path, const Layer* layers, size_t count) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "songgen: cannot write %s\n", path.string().c_str());
        return false;
    }
    std::fprintf(file, "{\n  \"tempoBpm\": %g,\n  \"beatsPerBar\": %d,\n  \"layers\": [\n", song.bpm,
                 kBeatsPerBar);
    for (size_t n = 0; n < count; ++n)
        std::fprintf(file, "    {\"file\": \"%s.wav\", \"instrument\": \"%s\"}%s\n", layers[n].name,
                     layers[n].instrument, n + 1 < count ? "," : "");
    std::fprintf(file, "  ]\n}\n");
    bool ok = std::fclose(file) == 0;
    if (!ok) std::fprintf(stderr, "songgen: cannot finish %s\n", path.string().c_str());
    return ok;
}

// Short effects, each a mono voice placed in the stereo field.
struct Effect {
    const char* name;
    double seconds;
    std::function<void(std::vector<float>&, std::vector<float>&)> render;
};

void RenderEffect(std::vector<float>& left, std::vector<float>& right, double pan,
                  const std::function<double(double)>& sample) {
    double angle = (pan + 1) * kPi / 4;
    for (size_t i = 0; i < left.size(); ++i) {
        double value = sample(static_cast<double>(i) / kRate);
        left[i] += static_cast<float>(value * std::cos(angle));
        right[i] += static_cast<float>(value * std::sin(angle));
    }
}

std::vector<Effect> Effects() {
    std::vector<Effect> effects;
    effects.push_back({"drop", 0.7, [](std::vector<float>& l, std::vector<float>& r) {
                           double phase = 0;
                           RenderEffect(l, r, 0, [&phase](double t) {
                               phase += (60 + 110 * std::exp(-t / 0.04)) / kRate;
                               return std::sin(kTwoPi * phase) * std::exp(-t / 0.09) * 0.8;
                           });
                           RenderEffect(l, r, -0.3, [](double t) {
                               double chime =
                                   std::sin(kTwoPi * 1318.5 * t) + 0.6 * std::sin(kTwoPi * 1975.5 * t);
                               return chime * std::exp(-t / 0.18) * std::min(1.0, t / 0.002) * 0.25;
                           });
                       }});
    effects.push_back({"pop", 0.16, [](std::vector<float>& l, std::vector<float>& r) {
                           double phase = 0;
                           RenderEffect(l, r, 0, [&phase](double t) {
                               phase += (380 + 1100 * (1 - std::exp(-t / 0.02))) / kRate;
                               return std::sin(kTwoPi * phase) * std::exp(-t / 0.035) *
                                      std::min(1.0, t / 0.001) * 0.8;
                           });
                       }});
    effects.push_back({"click", 0.03, [](std::vector<float>& l, std::vector<float>& r) {
                           Noise noise(0xc11c);
                           Svf band;
                           band.Set(3500, 2);
                           RenderEffect(l, r, 0, [&](double t) {
                               band.Process(noise.Next());
                               double tick = std::sin(kTwoPi * 2800 * t) * 0.5 + band.band * 1.2;
                               return tick * std::exp(-t / 0.004) * 0.7;
                           });
                       }});
    effects.push_back({"whoosh", 0.8, [](std::vector<float>& l, std::vector<float>& r) {
                           Noise noise(0x3005);
                           Svf band;
                           int counter = 0;
                           double seconds = 0.8;
                           for (size_t i = 0; i < l.size(); ++i) {
                               double t = static_cast<double>(i) / kRate;
                               double x = t / seconds;
                               if (counter++ % 16 == 0)
                                   band.Set(300 * std::pow(12.0, std::sin(kPi * x)), 1.4);
                               band.Process(noise.Next());
                               double swell = std::pow(std::sin(kPi * x), 2);
                               double pan = -0.8 + 1.6 * x;
                               double angle = (pan + 1) * kPi / 4;
                               double value = band.band * swell * 0.9;
                               l[i] += static_cast<float>(value * std::cos(angle));
                               r[i] += static_cast<float>(value * std::sin(angle));
                           }
                       }});
    return effects;
}

}  // namespace

// Each bar's chord root, its voicing and the two notes the choir holds.
static void SetHarmony(const int (&roots)[kBars], const std::vector<int> (&voicings)[kBars],
                       const int (&sung)[kBars][2]) {
    for (int bar = 0; bar < kBars; ++bar) {
        song.chordRoots[bar] = roots[bar];
        song.chordVoicings[bar] = voicings[bar];
        song.sung[bar][0] = sung[bar][0];
        song.sung[bar][1] = sung[bar][1];
    }
}

// The first song: 120 BPM, A minor (Am F C G, twice), straight sixteenths, a kick on every beat.
void SetPartySong() {
    song.SetTempo(120);
    const int roots[kBars] = {45, 41, 36, 43, 45, 41, 36, 43};  // A2 F2 C2 G2
    // Close voicings for the keys that move by step.
    const std::vector<int> voicings[kBars] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62},
                                              {57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}};
    const int sung[kBars][2] = {{64, 69}, {65, 69}, {64, 67}, {62, 67},
                                {64, 72}, {65, 72}, {67, 72}, {67, 71}};
    SetHarmony(roots, voicings, sung);
    song.melody = {
        {0, 1, 76},   {1, 0.5, 72},   {1.5, 0.5, 74},  {2, 1, 76},     {3, 1, 69},   // Am
        {4, 1.5, 72}, {5.5, 0.5, 69}, {6, 0.5, 72},    {6.5, 0.5, 74}, {7, 1, 72},   // F
        {8, 1, 79},   {9, 0.5, 76},   {9.5, 0.5, 74},  {10, 1, 72},    {11, 1, 76},  // C
        {12, 2, 74},  {14, 1, 71},                                                   // G
        {16, 1, 81},  {17, 0.5, 79},  {17.5, 0.5, 76}, {18, 1, 79},    {19, 1, 76},  // Am
        {20, 1, 77},  {21, 0.5, 76},  {21.5, 0.5, 72}, {22, 2, 69},                  // F
        {24, 1, 76},  {25, 0.5, 79},  {25.5, 0.5, 81}, {26, 1, 79},    {27, 1, 76},  // C
        {28, 1, 74},  {29, 0.5, 71},  {29.5, 0.5, 74}, {30, 2, 76},                  // G
    };
    song.swingBeats = 0;
    song.laidBack = false;
}

// The second song: a slower lo-fi groove, 80 BPM (24 s a pass), D minor (Dm7 Bbmaj7 Gm7 A7, twice), swung
// eighths, a lazy kick, everything through a warm low-pass.
void SetLofiSong() {
    song.SetTempo(80);
    const int roots[kBars] = {50, 46, 43, 45, 50, 46, 43, 45};  // D3 Bb2 G2 A2
    const std::vector<int> voicings[kBars] = {{57, 60, 65}, {57, 62, 65}, {58, 62, 65}, {57, 61, 64},
                                              {57, 60, 65}, {57, 62, 65}, {58, 62, 65}, {55, 61, 64}};
    const int sung[kBars][2] = {{62, 69}, {62, 65}, {62, 67}, {61, 64},
                                {65, 69}, {65, 70}, {67, 70}, {64, 69}};
    SetHarmony(roots, voicings, sung);
    song.melody = {
        {0, 1.5, 74},  {1.5, 0.5, 72},  {2, 2, 69},   // Dm7
        {4, 1.5, 70},  {5.5, 0.5, 69},  {6, 2, 65},   // Bbmaj7
        {8, 1, 67},    {9, 1, 70},      {10, 2, 74},  // Gm7
        {12, 2, 73},   {14, 2, 76},                   // A7
        {16, 1, 77},   {17, 1, 76},     {18, 2, 74},  // Dm7
        {20, 1.5, 74}, {21.5, 0.5, 72}, {22, 2, 70},  // Bbmaj7
        {24, 1, 70},   {25, 1, 74},     {26, 2, 79},  // Gm7
        {28, 1, 76},   {29, 1, 73},     {30, 2, 69},  // A7
    };
    song.swingBeats = 0.08;
    song.laidBack = true;
}

// Rounds the top off, as an old tape would.
void Warm(Stereo& layer) {
    Svf left, right;
    left.Set(4200, 0.6);
    right.Set(4200, 0.6);
    for (size_t i = 0; i < layer.left.size(); ++i) {
        left.Process(layer.left[i]);
        right.Process(layer.right[i]);
        layer.left[i] = static_cast<float>(left.low);
        layer.right[i] = static_cast<float>(right.low);
    }
}

// Renders, balances and writes one song's layers and its song.json into `folder`.
bool WriteSong(const std::filesystem::path& folder, const Layer* layers, size_t count, bool report) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "songgen: cannot create %s: %s\n", folder.string().c_str(),
                     ec.message().c_str());
        return false;
    }
    // Layers are independent, so each renders on its own thread.
    std::vector<Stereo> rendered(count);
    std::vector<std::thread> workers;
    for (size_t n = 0; n < count; ++n) {
        workers.emplace_back([&layer = layers[n], &stereo = rendered[n]] {
            stereo = layer.render();
            if (song.laidBack) Warm(stereo);
            FoldTail(stereo);
            if (layer.echoWet > 0) LoopEcho(stereo, layer.echoSeconds, 0.4, layer.echoWet);
            double peak = Peak(stereo.left, stereo.right);
            if (peak > 0) Scale(stereo, std::pow(10.0, layer.peakDb / 20) / peak);
        });
    }
    for (auto& worker : workers) worker.join();
    BalanceLoudness(rendered);
    // One gain for the whole song: every layer together peaks at -3 dBFS, the balance stays as set above.
    std::vector<float> mixLeft(song.loopFrames, 0.0f), mixRight(song.loopFrames, 0.0f);
    for (const Stereo& layer : rendered)
        for (size_t i = 0; i < mixLeft.size(); ++i) {
            mixLeft[i] += layer.left[i];
            mixRight[i] += layer.right[i];
        }
    double songGain = std::pow(10.0, -3.0 / 20) / Peak(mixLeft, mixRight);
    bool ok = true;
    for (size_t n = 0; n < rendered.size(); ++n) {
        Scale(rendered[n], songGain);
        auto path = folder / (std::string(layers[n].name) + ".wav");
        ok = WriteWav(path, rendered[n].left, rendered[n].right) && ok;
        if (report)
            std::printf("%-16s peak %6.1f dBFS  rms %6.1f dBFS\n", layers[n].name,
                        20 * std::log10(Peak(rendered[n].left, rendered[n].right)),
                        20 * std::log10(Rms(rendered[n])));
    }
    ok = WriteMetadata(folder / "song.json", layers, count) && ok;
    if (report)
        std::printf("all layers       peak %6.1f dBFS\n",
                    20 * std::log10(Peak(mixLeft, mixRight) * songGain));
    return ok;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: songgen OUT_DIR [--report]\n");
        return 2;
    }
    std::filesystem::path outDir = argv[1];
    bool report = argc > 2 && std::string(argv[2]) == "--report";
    std::error_code ec;
    std::filesystem::create_directories(outDir / "sfx", ec);
    if (ec) {
        std::fprintf(stderr, "songgen: cannot create %s: %s\n", outDir.string().c_str(),
                     ec.message().c_str());
        return 1;
    }

    const Layer party[] = {
        {"01_kick", "Kick", Kick, -3, 0, 0},
        {"02_snare_hats", "Snare", SnareAndHats, -6, 0, 0},
        {"03_bass", "Bass", Bass, -5, 0, 0},
        {"04_chords", "Chords", Chords, -9, 0.375, 0.25},
        {"05_arpeggio", "Arp", Arpeggio, -13, 0.375, 0.45},
        {"06_lead", "Lead", Lead, -8, 0.5, 0.22},
        {"07_voice", "Voice", VoiceSynth, -11, 0, 0},
        {"08_percussion", "Perc", Percussion, -11, 0, 0},
    };
    SetPartySong();
    bool ok = WriteSong(outDir / "song", party, std::size(party), report);

    // The lo-fi groove's echoes run on the dotted eighth of its slower beat.
    const Layer lofi[] = {
        {"01_kick", "Kick", Kick, -4, 0, 0},
        {"02_brushes", "Brushes", SnareAndHats, -8, 0, 0},
        {"03_bass", "Sub Bass", Bass, -5, 0, 0},
        {"04_rhodes", "Rhodes", Chords, -8, 0.5625, 0.3},
        {"05_pluck", "Pluck", Arpeggio, -14, 0.5625, 0.5},
        {"06_flute", "Flute", Lead, -8, 0.75, 0.3},
        {"07_choir", "Choir", VoiceSynth, -10, 0, 0},
        {"08_congas", "Congas", Percussion, -12, 0, 0},
    };
    SetLofiSong();
    if (report) std::printf("-- second song --\n");
    ok = WriteSong(outDir / "song2", lofi, std::size(lofi), report) && ok;

    for (const Effect& effect : Effects()) {
        std::vector<float> left(static_cast<size_t>(FrameAt(effect.seconds)), 0.0f), right(left.size(), 0.0f);
        effect.render(left, right);
        // Fade the last 5 ms so no effect ends on a step.
        size_t fade = std::min<size_t>(left.size(), kRate / 200);
        for (size_t i = 0; i < fade; ++i) {
            float gain = static_cast<float>(i) / static_cast<float>(fade);
            left[left.size() - 1 - i] *= gain;
            right[right.size() - 1 - i] *= gain;
        }
        ok = WriteWav(outDir / "sfx" / (std::string(effect.name) + ".wav"), left, right) && ok;
    }
    return ok ? 0 : 1;
}
