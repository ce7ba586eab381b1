#include "app/SongSetup.h"

MusicManager* BuildMusicLoop(platform::Engine&, const AppOptions&, platform::SceneObject*) { return nullptr; }
