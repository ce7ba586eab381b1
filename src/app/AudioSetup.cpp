#include "app/AudioSetup.h"

bool InstallAudio(platform::Engine&, const AppOptions&) { return true; }
