// The app shell in the scene "zorvikon": the app manager with the configuration's record and settings, the
// toast above every other canvas of the scene, the more-games button that checks the network before it opens
// the ribbon, the frame-rate and quality display with its debug panel, and the fader that opens the scene
// from black above everything but the toast.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Engine.h"

struct SceneContext;

inline constexpr const char* kShellCanvasName = "Shell Canvas";
// The toasts' own canvas, above every other canvas of the scene.
inline constexpr const char* kToastCanvasName = "Toast Canvas";
inline constexpr const char* kMoreGamesButtonName = "MoreGamesButton";
// The toast for a page that nothing could open; the address follows.
inline constexpr const char* kNoBrowserText = "No browser could open ";

// Builds the shell's objects; call inside the scene's build scope, after the stage (so it draws above it).
void BuildShell(platform::Engine& engine, const SceneContext& context);

// Adds a button below the debug panel's own controls and grows the panel to hold it, for other parts of the
// scene (the ads add their consent reset). Call after BuildShell; returns nullptr without a debug panel.
platform::SceneObject* AddDebugPanelButton(platform::Engine& engine, const std::string& name,
                                           const std::string& caption, std::function<void()> onClick);
