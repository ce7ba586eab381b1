#include "stage/MusicManager.h"

#include <algorithm>
#include <string>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

using platform::Log;

namespace {
// The first pass starts this long after the first cat arrives (0.1 s), so every voice hears of it in time.
constexpr std::int64_t kFirstStartLeadFrames = platform::kMixRate / 10;
constexpr float kRestAngleDegrees = -135;

double ClockSecondsOf(std::int64_t frame) { return static_cast<double>(frame) / platform::kMixRate; }
}  // namespace

void MusicManager::OnFirstFrame() {
    for (auto& track : tracks) {
        if (!track) continue;
        track->volume = 0;
        track->loop = false;
    }
    if (tracks.empty()) {
        Log::Error("Nenhuma faixa configurada no MusicManager!");
        tracksUsable_ = false;
        return;
    }
    // Without a first clip there is no pass length, and a zero-length pass would restart every frame.
    if (!tracks.front() || !tracks.front()->clip) {
        Log::Error("A primeira faixa do MusicManager não tem clipe!");
        tracksUsable_ = false;
        return;
    }
    if (tracks.front()->clip->FrameCount() <= 0) {
        Log::Error("O clipe da primeira faixa do MusicManager está vazio!");
        tracksUsable_ = false;
        return;
    }
    // Exact: a length rounded to single precision would move every later pass off the layers' grid.
    passFrames_ = tracks.front()->clip->FrameCount();
    trackDuration = ClockSecondsOf(passFrames_);
}

int MusicManager::UsableTrackCount() const { return tracksUsable_ ? static_cast<int>(tracks.size()) : 0; }

std::int64_t MusicManager::AudioClockFrames() const {
    auto* audio = GetEngine().GetServices().Get<platform::AudioSystem>();
    return audio ? audio->ClockFrames() : 0;
}

void MusicManager::StartAllAtFrame(std::int64_t startFrame) {
    for (auto& track : tracks)
        if (track) track->PlayScheduledAtFrame(startFrame);
}

void MusicManager::AddCat(int trackIndex) {
    if (trackIndex < 0 || trackIndex >= UsableTrackCount()) {
        Log::Warning("Índice da faixa inválido: " + std::to_string(trackIndex));
        return;
    }
    ++activeCats;
    if (!isMusicPlaying) {
        firstStartFrame_ = AudioClockFrames() + kFirstStartLeadFrames;
        armedPass_ = 0;
        scheduledStartTime = ClockSecondsOf(firstStartFrame_);
        StartAllAtFrame(firstStartFrame_);
        isMusicPlaying = true;
        if (uiAnimation) uiAnimation->Play();
    }
    if (auto& track = tracks[static_cast<size_t>(trackIndex)]) {
        track->volume = 1;
        track->Apply();
    }
}

void MusicManager::RemoveCat(int trackIndex) {
    if (trackIndex < 0 || trackIndex >= UsableTrackCount()) {
        Log::Warning("Índice da faixa inválido: " + std::to_string(trackIndex));
        return;
    }
    if (auto& track = tracks[static_cast<size_t>(trackIndex)]) {
        track->volume = 0;
        track->Apply();
    }
    activeCats = std::max(0, activeCats - 1);
    if (activeCats > 0) return;

    // Stopping also drops the pass already handed over, so nothing plays on.
    for (auto& track : tracks)
        if (track) track->Stop();
    isMusicPlaying = false;
    if (uiAnimation) uiAnimation->Pause();
    if (uiAnimationObject) {
        uiAnimationObject->GetTransform().SetWorldEulerDegrees({0, 0, kRestAngleDegrees});
        Log::Info("Rotação do objeto animado ajustada para -135 no eixo Z.");
    }
}

void MusicManager::OnFrame() {
    if (!isMusicPlaying) return;
    // A voice holds one pending start: the next pass is handed over once the armed one has begun, a whole
    // pass before it is due.
    const std::int64_t clock = AudioClockFrames();
    if (clock <= PassStartFrame(armedPass_)) return;
    // The pass now playing. After a stall longer than a pass the passes it swallowed are skipped, so the
    // song comes back on its grid rather than a late start pushing it off.
    const std::int64_t current = (clock - 1 - firstStartFrame_) / passFrames_;
    scheduledStartTime = ClockSecondsOf(PassStartFrame(current));
    armedPass_ = current + 1;
    StartAllAtFrame(PassStartFrame(armedPass_));
}
