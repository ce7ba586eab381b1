// The mixer: voices on one absolute frame clock, starts scheduled on their exact frame, volume smoothing, the
// buses (the song's layers and the sound service's voices each mix into their own before the master), the
// master volume and the master's look-ahead limiter, which keeps every output sample below full scale.
//
// The voices are mixed Limiter::kLookAheadFrames ahead of the output, so a start scheduled on a frame is
// heard on that very frame; a start given for the next block begins at most that many frames later.
//
// Threads: the main thread calls the control methods and the queries; the audio thread (the device callback,
// or the off-line output on the main thread) calls Render. Control reaches Render through a lock-free queue;
// what the main thread reads back (the clock, a voice that ended) is published through atomics. Queries
// answer from the main thread's own view at once, so Stop then IsPlaying is false in the same frame.
// The two sides live in two files: Mixer.cpp (control, main thread) and MixerAudioThread.cpp (Apply, Render
// and the mixing, audio thread).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/Limiter.h"
#include "platform/audio/SpscQueue.h"

namespace platform {

using VoiceId = int;
inline constexpr VoiceId kNoVoice = -1;

// Sound: the sound service's effects and music (every voice starts here). Song: the stage's layers.
enum class MixBus : std::uint8_t { Sound = 0, Song = 1 };
inline constexpr int kMixBusCount = 2;

class Mixer {
  public:
    static constexpr int kMaxVoices = 256;
    // Volume, mute, enable and master volume changes glide over 5 ms; so do stops and pauses of a sounding
    // voice.
    static constexpr int kSmoothingFrames = kMixRate / 200;

    Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Main thread. A new voice has no clip, volume 1, loop off, not muted, enabled. kNoVoice when all are
    // taken.
    VoiceId CreateVoice();
    void ReleaseVoice(VoiceId voice);
    // A new clip stops the voice.
    void SetClip(VoiceId voice, ClipPtr clip);
    void SetVolume(VoiceId voice, float volume);
    void SetLoop(VoiceId voice, bool loop);
    void SetMute(VoiceId voice, bool mute);
    void SetEnabled(VoiceId voice, bool enabled);
    void SetBus(VoiceId voice, MixBus bus);
    // Once started, the voice starts again every `frames` frames after its latest start, on its own, until
    // it is stopped or given a new clip; a start handed over for a pass it already began is taken as that
    // pass. A loop whose next start comes late (a stalled main thread) stays on its grid. 0: off.
    void SetRestartEvery(VoiceId voice, std::int64_t frames);
    // Starts from the clip's first frame with the next rendered block. False when the voice has no clip.
    bool Play(VoiceId voice);
    // Starts on the frame of this clock reading; a reading already passed (any negative one included) starts
    // with the next block, one past the last frame never comes. A voice that is playing keeps playing until
    // then. NaN is refused with a warning.
    bool PlayAt(VoiceId voice, double clockSeconds);
    bool PlayAtFrame(VoiceId voice, std::int64_t startFrame);
    void Stop(VoiceId voice);
    void Pause(VoiceId voice);
    void UnPause(VoiceId voice);
    // Started and neither stopped, paused nor run to the end of its clip.
    bool IsPlaying(VoiceId voice) const;
    bool IsPaused(VoiceId voice) const;
    // Neither playing, paused nor due to start again, and the audio side silent with every command for it
    // applied: the slot can be released without a click.
    bool IsIdle(VoiceId voice) const;
    void SetMasterVolume(float volume);
    float MasterVolume() const { return masterVolume_; }
    // A bus at 0 is silent while its voices run on in lockstep; changes glide like the master volume's.
    void SetBusVolume(MixBus bus, float volume);
    float BusVolume(MixBus bus) const { return busVolumes_[static_cast<size_t>(bus)]; }
    // Main thread: the lowest gain the limiter applied since the last call (1 when it had nothing to do).
    float TakeLimiterLowestGain() { return limiterLowestGain_.exchange(1.0f, std::memory_order_acq_rel); }

    // The audio clock: frames rendered so far, published after each block.
    std::int64_t ClockFrames() const { return renderedFrames_.load(std::memory_order_acquire); }
    double ClockSeconds() const { return static_cast<double>(ClockFrames()) / kMixRate; }
    // Where the voice's starts were actually rendered: how many it has had since the mixer was made and the
    // clock frame of the latest, published after each block (between blocks the two agree).
    std::uint64_t StartCount(VoiceId voice) const;
    std::int64_t LastStartFrame(VoiceId voice) const;

    // Main thread: pushes commands that found the queue full, and frees clips the audio side has let go of.
    void Maintain();

    // Audio thread: applies the queued commands, then mixes `frames` stereo frames into `out` (overwritten).
    void Render(float* out, int frames);

  private:
    enum class CommandType : std::uint8_t {
        Clip,
        Volume,
        Loop,
        Mute,
        Enabled,
        Start,
        Stop,
        Pause,
        UnPause,
        Release,
        MasterVolume,
        Bus,
        BusVolume,
        RestartEvery
    };
    struct Command {
        CommandType type = CommandType::Stop;
        VoiceId voice = kNoVoice;
        std::uint64_t sequence = 0;
        float value = 0;
        bool flag = false;
        std::int64_t frame = 0;
        const AudioClip* clip = nullptr;
    };
    // The main thread's view of a voice.
    struct Control {
        bool inUse = false;
        ClipPtr clip;
        float volume = 1;
        bool loop = false;
        bool mute = false;
        bool enabled = true;
        MixBus bus = MixBus::Sound;
        bool playing = false;
        bool paused = false;
        std::int64_t restartEvery = 0;
        std::uint64_t startSequence = 0;
        std::uint64_t lastSequence = 0;  // of the latest command sent for this voice
    };
    enum class FadeEnd : std::uint8_t { None, Stop, Pause };
    // The audio thread's view of a voice.
    struct VoiceSlot {
        const AudioClip* clip = nullptr;
        std::int64_t positionFrames = 0;
        std::int64_t pendingStartFrame = 0;
        std::uint64_t pendingSequence = 0;
        std::uint64_t soundingSequence = 0;
        std::int64_t restartEvery = 0;
        std::int64_t lastBeginFrame = 0;
        bool gridArmed = false;  // started since the last stop, and restarting every restartEvery frames
        float volume = 1;
        float gain = 0;
        float gainStep = 0;
        float rampTarget = 0;
        int rampFrames = 0;
        bool sounding = false;
        bool pending = false;
        bool paused = false;
        bool loop = false;
        bool mute = false;
        bool enabled = true;
        MixBus bus = MixBus::Sound;
        FadeEnd fadeEnd = FadeEnd::None;
    };
    // A gain that glides to its target over kSmoothingFrames.
    struct Glide {
        float gain = 1;
        float target = 1;
        float step = 0;
        int rampFrames = 0;
        void To(float value);
    };
    struct Retired {
        ClipPtr clip;
        std::uint64_t sequence;
    };

    bool Valid(VoiceId voice) const;
    std::uint64_t Send(Command command);
    void Apply(const Command& command);
    static float TargetGain(const VoiceSlot& slot);
    static void Retarget(VoiceSlot& slot);
    void Begin(VoiceSlot& slot, std::int64_t frame, bool scheduled);
    void FinishRamp(VoiceSlot& slot);
    void MixVoice(VoiceId voice, VoiceSlot& slot, float* out, int frames, std::int64_t blockStart);
    void MixSegment(VoiceId voice, VoiceSlot& slot, float* out, int fromFrame, int toFrame);
    void RenderChunk(float* out, int frames, std::int64_t outputStart);
    void NoteStart(VoiceId voice, std::int64_t startFrame);
    static void AddBus(float* out, const float* bus, int frames, Glide& glide);
    static void ApplyMaster(float* out, int frames, Glide& glide);

    // Main thread
    std::array<Control, kMaxVoices> controls_{};
    std::vector<Command> overflow_;
    std::vector<Retired> retired_;
    std::uint64_t nextSequence_ = 1;
    float masterVolume_ = 1;
    std::array<float, kMixBusCount> busVolumes_{1, 1};
    bool overflowLogged_ = false;

    // Shared
    SpscQueue<Command, 8192> queue_;
    std::atomic<std::int64_t> renderedFrames_{0};
    std::atomic<std::uint64_t> appliedSequence_{0};
    std::array<std::atomic<std::uint64_t>, kMaxVoices> endedSequence_{};
    std::atomic<float> limiterLowestGain_{1.0f};
    std::array<std::atomic<std::uint64_t>, kMaxVoices> startCount_{};
    std::array<std::atomic<std::int64_t>, kMaxVoices> lastStartFrame_{};
    // The latest applied sequence at a block's end that found the slot silent with nothing to come; 0 when
    // not.
    std::array<std::atomic<std::uint64_t>, kMaxVoices> quietAt_{};

    // Audio thread
    std::array<VoiceSlot, kMaxVoices> slots_{};
    int slotSpan_ = 0;                         // slots at or past this index are unused
    static constexpr int kChunkFrames = 2048;  // longer renders go in chunks of this many frames
    Glide master_;
    std::array<Glide, kMixBusCount> busGlides_{};
    std::vector<float> busBuffers_;  // kMixBusCount chunks of interleaved stereo, allocated once
    Limiter limiter_;
    std::uint64_t appliedOnAudio_ = 0;
};

}  // namespace platform
