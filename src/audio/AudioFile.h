// One named sound of the audio manager's registry, as the scene sets it; `source` is filled in at run time.
#pragma once

#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/audio/Voice.h"
#include "platform/core/Ref.h"

struct AudioFile {
    std::string audioName;
    platform::ClipPtr audioClip;
    float volume = 0;  // the sound's own volume, used when a play passes a negative one
    platform::Ref<platform::Voice> source;
    bool isLooping = false;
};
