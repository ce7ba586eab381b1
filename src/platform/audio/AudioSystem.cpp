/*
 * Drives the audio once per frame: the BeginFrame hook syncs the voices and then pumps the output,
 * and the EndFrame hook syncs them again. Recording and added sinks share one fan-out, which the
 * output is given only while someone listens. Each change of listeners first pumps the output, so
 * samples already played reach the listeners of that time.
 */
#include "platform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/audio/Voice.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace platform {

AudioSystem::AudioSystem(bool device, int blockFrames) {
    if (device) output_ = OpenSdlAudioOutput(mixer_, blockFrames);
    if (!device) output_ = std::make_unique<OfflineOutput>(mixer_, blockFrames);
}

std::shared_ptr<AudioSystem> AudioSystem::CreateOffline(int blockFrames) {
    return std::shared_ptr<AudioSystem>(new AudioSystem(false, blockFrames));
}

std::shared_ptr<AudioSystem> AudioSystem::CreateDevice(int blockFrames) {
    std::shared_ptr<AudioSystem> system(new AudioSystem(true, blockFrames));
    // A device that did not open leaves output_ null; the other methods use it unchecked, so such
    // a system is never handed out.
    if (!system->output_) return nullptr;
    return system;
}

AudioSystem& AudioSystem::Install(Engine& engine, std::shared_ptr<AudioSystem> system) {
    AudioSystem& installed = engine.GetServices().Set(std::move(system));
    installed.engine_ = &engine;
    // The hooks hold a plain reference to the system, which is why the destructor removes them by
    // id.
    installed.hookIds_.push_back(engine.AddFrameHook(
        FramePhase::BeginFrame, [&installed](Engine& e) { installed.Pump(e.Time().unscaledTime); }));
    installed.hookIds_.push_back(
        engine.AddFrameHook(FramePhase::EndFrame, [&installed](Engine&) { installed.SyncVoices(); }));
    return installed;
}

AudioSystem::~AudioSystem() {
    // engine_ is null if the system was never installed.
    if (engine_)
        for (int id : hookIds_) engine_->RemoveFrameHook(id);
    for (Voice* voice : voices_) voice->Detach();
    voices_.clear();
    // The device stops before the recording closes, so the file ends with the last block played.
    output_.reset();
    recorder_.Close();
}

bool AudioSystem::StartRecording(const std::string& path) {
    // No off-line block is due at time -1, so this only hands over samples already recorded,
    // before the old file closes.
    output_->Pump(-1);
    recorder_.Close();
    if (!recorder_.Open(path)) return false;
    ConnectSinks();
    Log::Info("Recording the mix to " + path);
    return true;
}

bool AudioSystem::StopRecording() {
    output_->Pump(-1);
    bool complete = recorder_.Close();
    ConnectSinks();
    return complete;
}

void AudioSystem::AddMixSink(MixSink* sink) {
    // A sink added twice would get every block twice.
    if (!sink || std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) return;
    // What the device played before belongs to whoever listened then.
    output_->Pump(-1);
    sinks_.push_back(sink);
    ConnectSinks();
}

void AudioSystem::RemoveMixSink(MixSink* sink) {
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) return;
    output_->Pump(-1);
    std::erase(sinks_, sink);
    ConnectSinks();
}

void AudioSystem::ConnectSinks() {
    output_->SetRecorder(recorder_.IsOpen() || !sinks_.empty() ? &fanout_ : nullptr);
}

void AudioSystem::Fanout::Write(const float* interleavedStereo, int frames) {
    if (system_.recorder_.IsOpen()) system_.recorder_.Write(interleavedStereo, frames);
    for (MixSink* sink : system_.sinks_) sink->Write(interleavedStereo, frames);
}

void AudioSystem::SyncVoices() {
    for (Voice* voice : voices_) {
        voice->Apply();
        voice->ReleaseSlotIfIdle();
    }
    mixer_.Maintain();
}

void AudioSystem::Pump(double unscaledTimeSeconds) {
    // Settings go to the mixer first, so blocks rendered by this pump already use them.
    SyncVoices();
    output_->Pump(unscaledTimeSeconds);
    ReportLimiting();
}

void AudioSystem::ReportLimiting() {
    float lowest = mixer_.TakeLimiterLowestGain();
    if (lowest < 1.0f) {
        // A gain of 0.5 counts as about 6.02 dB; the floor of 1e-6 keeps the logarithm finite, at
        // 120 dB.
        deepestReductionDb_ = std::max(deepestReductionDb_, -20 * std::log10(std::max(lowest, 1e-6f)));
        return;
    }
    // The first pump without limiting ends the stretch and logs it once; later quiet pumps stop
    // here.
    if (deepestReductionDb_ <= 0) return;
    char text[96];
    std::snprintf(text, sizeof text, "Limiter: gain reduced by up to %.2f dB", deepestReductionDb_);
    Log::Debug(text);
    deepestReductionDb_ = 0;
}

void AudioSystem::Register(Voice& voice) {
    if (std::find(voices_.begin(), voices_.end(), &voice) == voices_.end()) voices_.push_back(&voice);
}

void AudioSystem::Unregister(Voice& voice) { std::erase(voices_, &voice); }

}  // namespace platform
