// What the scene's parts are built with, from the scene that assembles them: the run's options, the scene's
// own name, the stage's sound and music toggles, and the click the shell's buttons make. The parts take it
// as an argument, so nothing under app/scene/ includes the assembly or the sound set-up above it.
#pragma once

#include <functional>
#include <string>

#include "app/CommandLine.h"
#include "platform/core/SceneObject.h"

struct SceneContext {
    const AppOptions& options;
    // The scene loaded again when the consent answer is forgotten.
    std::string sceneName;
    // The names of the stage's sound and music toggles (names that live as long as the program), which the
    // settings panel presses and the app manager holds.
    const char* soundToggleName;
    const char* musicToggleName;
    // Gives a button the shell's click, after its own handlers.
    std::function<void(platform::SceneObject&)> addClickSound;
};
