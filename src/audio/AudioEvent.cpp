/*
 * Starts the event's sound without delay at its registry volume.
 */
#include "audio/AudioEvent.h"

#include "audio/AudioManager.h"

void AudioEvent::PlayThrough(AudioManager& manager) { manager.Play(Audio, 0); }
