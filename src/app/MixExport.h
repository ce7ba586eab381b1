// Exporting the mix: the cats on stage as whole passes of the song, rendered off-line by the mixer (the
// effects left out), written as a WAV that loops seamlessly.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/Engine.h"
#include "platform/services/LocalTime.h"

// Writes `passes` passes of the layers of the cats on stage now; false, after a log line, when no cat is on
// stage or the file cannot be written.
bool ExportStageMix(platform::Engine& engine, const std::string& path, int passes);

// Passes the export control writes.
inline constexpr int kControlExportPasses = 2;

// The export control: the cats on stage saved to ExportControlPath (its folder made when missing), and a
// toast that says where, or why not.
void ExportFromControl(platform::Engine& engine);

// Where the export control saves: "<music folder>/Cat Stage/mix-<YYYYMMDD>-<HHMMSS>.wav" in local time.
std::filesystem::path ExportControlPath(platform::WallTime now);

// The path as a person reads it in a toast: "~" for the home folder, a long one shortened in the middle.
std::string ReadablePath(const std::filesystem::path& path);
