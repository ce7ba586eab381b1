// Names of the stage's controls that the app's other parts look up: the sound service gives the export
// control its click.
#pragma once

inline constexpr const char* kExportButtonName = "ExportButton";
