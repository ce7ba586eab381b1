/*
 * Hands the component's name, volume and delay to the manager.
 */
#include "audio/ZorvikAudio.h"

#include "audio/AudioManager.h"

void ZorvikAudio::PlayThrough(AudioManager& manager) { manager.Play(audioName, volume, delay); }
