#include "app/ZorvikonScene.h"

#include "app/SongSetup.h"

void RegisterZorvikonScene(platform::Engine& engine, const AppOptions& options) {
    engine.RegisterScene(kMainSceneName, [options](platform::Engine& e) {
        BuildMusicLoop(e, options, nullptr);
    });
}
