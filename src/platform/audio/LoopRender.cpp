#include "platform/audio/LoopRender.h"

#include <algorithm>
#include <memory>

#include "platform/audio/Mixer.h"
#include "platform/audio/WavRecorder.h"

namespace platform {

namespace {
constexpr int kBlockFrames = 1024;
}  // namespace

bool RenderLoop(const std::vector<LoopLayer>& layers, std::int64_t passFrames, int passes,
                std::vector<float>& interleavedStereo, std::int64_t maxFrames) {
    interleavedStereo.clear();
    if (layers.empty() || passFrames <= 0 || passes <= 0 || passFrames * passes > maxFrames) return false;
    auto mixer = std::make_unique<Mixer>();
    std::vector<VoiceId> voices;
    for (const LoopLayer& layer : layers) {
        if (!layer.clip) continue;
        VoiceId voice = mixer->CreateVoice();
        if (voice == kNoVoice) break;
        mixer->SetClip(voice, layer.clip);
        mixer->SetBus(voice, MixBus::Song);
        mixer->SetVolume(voice, layer.volume);
        voices.push_back(voice);
    }
    if (voices.empty()) return false;
    // The first start leaves room for the limiter's look-ahead, as a live start on the next block would.
    const std::int64_t firstStart = kBlockFrames;
    const std::int64_t keepFrom = firstStart + passFrames;  // after one pass of warming up
    const std::int64_t end = keepFrom + passFrames * passes;
    interleavedStereo.resize(static_cast<size_t>(passFrames * passes) * kMixChannels);
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * kMixChannels);
    std::int64_t nextPass = 0;
    for (std::int64_t at = 0; at < end;) {
        // Each pass is handed over once the one before it has begun, as the live loop does.
        std::int64_t passStart = firstStart + nextPass * passFrames;
        if (passStart < end && at >= passStart - passFrames) {
            for (VoiceId voice : voices) mixer->PlayAtFrame(voice, passStart);
            ++nextPass;
            continue;
        }
        int frames = static_cast<int>(std::min<std::int64_t>(kBlockFrames, end - at));
        // Commands that found the queue full (many layers) go in before the block they belong to.
        mixer->Maintain();
        mixer->Render(block.data(), frames);
        mixer->Maintain();
        for (int f = 0; f < frames; ++f) {
            std::int64_t frame = at + f;
            if (frame < keepFrom) continue;
            size_t out = static_cast<size_t>(frame - keepFrom) * kMixChannels;
            interleavedStereo[out] = block[static_cast<size_t>(f) * kMixChannels];
            interleavedStereo[out + 1] = block[static_cast<size_t>(f) * kMixChannels + 1];
        }
        at += frames;
    }
    return true;
}

bool WriteMixWav(const std::string& path, const std::vector<float>& interleavedStereo) {
    WavRecorder writer;
    if (!writer.Open(path, WavRecorder::OnFailure::KeepOldFile)) return false;
    const std::int64_t frames = static_cast<std::int64_t>(interleavedStereo.size()) / kMixChannels;
    for (std::int64_t at = 0; at < frames; at += kBlockFrames) {
        int n = static_cast<int>(std::min<std::int64_t>(kBlockFrames, frames - at));
        writer.Write(interleavedStereo.data() + at * kMixChannels, n);
    }
    return writer.Close();
}

}  // namespace platform
