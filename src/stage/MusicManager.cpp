#include "stage/MusicManager.h"

#include <algorithm>
#include <string>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

using platform::Log;

namespace {
// The first pass starts this long after the first cat arrives, so every voice hears of it in time.
constexpr double kFirstStartLeadSeconds = 0.1;
constexpr float kRestAngleDegrees = -135;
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
    trackDuration = static_cast<double>(tracks.front()->clip->LengthSeconds());
}

int MusicManager::UsableTrackCount() const { return tracksUsable_ ? static_cast<int>(tracks.size()) : 0; }

double MusicManager::AudioClock() const {
    auto* audio = GetEngine().GetServices().Get<platform::AudioSystem>();
    return audio ? audio->ClockSeconds() : 0.0;
}

void MusicManager::StartAllAt(double clockSeconds) {
    for (auto& track : tracks)
        if (track) track->PlayScheduled(clockSeconds);
}

void MusicManager::AddCat(int trackIndex) {
    if (trackIndex < 0 || trackIndex >= UsableTrackCount()) {
        Log::Warning("Índice da faixa inválido: " + std::to_string(trackIndex));
        return;
    }
    ++activeCats;
    if (!isMusicPlaying) {
        scheduledStartTime = AudioClock() + kFirstStartLeadSeconds;
        StartAllAt(scheduledStartTime);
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
    double next = scheduledStartTime + trackDuration;
    // Armed ahead of the boundary, still at exactly `next`, so every pass starts on its nominal frame. Never
    // before the current pass has begun: a voice holds one pending start.
    double armAt = std::max(scheduledStartTime, next - scheduleAhead);
    if (AudioClock() < armAt) return;
    scheduledStartTime = next;
    StartAllAt(scheduledStartTime);
}
