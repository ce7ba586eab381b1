// The program's command line, GNU style.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.h"

// Limits that keep every headless run finite: a frame step that moves time, and a run (or a script) that
// ends.
inline constexpr double kMinFrameStepSeconds = 0.0001;
inline constexpr double kMaxFrameStepSeconds = 1;
inline constexpr double kMaxRunSeconds = 7 * 24 * 3600;  // one week of game time
inline constexpr int kMaxExportPasses = 100;
// The sound device's buffer: the smallest that plays here without underruns; a larger one for a machine
// where it crackles.
inline constexpr int kDefaultAudioBufferFrames = 256;
inline constexpr int kMinAudioBufferFrames = 64;
inline constexpr int kMaxAudioBufferFrames = 8192;

struct AppOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool demo = false;
    double seconds = -1;          // stop after this much game time; < 0: run until quit
    double dtSeconds = 1.0 / 60;  // fixed frame step when headless
    bool dtGiven = false;         // --dt was given (a paced run otherwise follows the target frame rate)
    bool realtime = false;        // pace a headless run to the wall clock
    std::string dataDir;
    std::string configFile;
    std::string scriptFile;
    std::string recordFile;      // WAV of the final mix
    std::string screenshotFile;  // PNG of the last frame
    std::string exportFile;      // WAV of the cats on stage at the end of the run, as whole passes
    int exportPasses = 1;
    std::string tracksDir;       // song layers: audio files in this folder, sorted by name
    std::string song = "party";  // the built-in song, when no tracksDir
    std::string mixCode;         // a stage code put up at the start
    std::optional<std::uint64_t> seed;
    platform::LogLevel logLevel = platform::LogLevel::Info;
    int blockFrames = 1024;                             // off-line (headless) audio block, in sample frames
    int audioBufferFrames = kDefaultAudioBufferFrames;  // the sound device's buffer, in sample frames
    bool showFps = false;  // the frame-rate and quality display, whatever the configuration says
    std::string network;   // "offline", "lan" or "carrier": overrides the reachability check
};

struct ParseResult {
    bool ok = true;
    std::string error;  // what was wrong, for the usage message
};

ParseResult ParseCommandLine(const std::vector<std::string>& args, AppOptions& options);
std::string UsageText();
