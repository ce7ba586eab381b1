/*
 * Turns the argument list into AppOptions and builds the help text. ParseCommandLine walks the
 * arguments once, left to right, splits a --name=value pair, finds the name in a chain of
 * comparisons and writes the value into the caller's options. The number helpers refuse text with
 * anything left over, so a typing slip ends in an error instead of a shortened value. The first
 * fault stops the walk, and by then earlier options have been stored, so a caller should use the
 * options when the result is ok. The check that involves two options waits until the walk is over.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "app/ScriptPlayer.h"
#include "app/StageCode.h"

namespace {

// A finite number written out in full; "nan", "inf" and numbers too large for a double are refused.
bool ParseFinite(const std::string& text, double& value) {
    // strtod reports through end and errno. An empty text leaves end on the terminator, just as a
    // full match does, hence the separate empty test below; "5s" leaves end on the 's' and is
    // refused.
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a good number fail.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

// The stream's default six significant digits are just enough for the limits printed here: 604800
// and 0.0001 both come out in plain notation. A limit of a million or more would turn into
// exponent form.
std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// from_chars takes no leading space or plus sign, and a minus sign for signed types only, so "-1"
// is refused for the unsigned seed. Comparing ptr with the end of the text refuses "16x", and a
// number too large for Int comes back as an error in ec.
template <class Int>
bool ParseInt(const std::string& text, Int& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

// A repeated option overwrites the earlier value, so the last one wins. --help and --version just
// set their flags; the arguments after them are still checked and can still fail the call.
ParseResult ParseCommandLine(const std::vector<std::string>& args, AppOptions& options) {
    auto fail = [](std::string message) { return ParseResult{false, std::move(message)}; };
    bool songGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        // Only long options are split, at the first '=': "--config=a=b" gives the name "--config"
        // and the value "a=b". "-h=1" stays whole and ends as an unknown option.
        if (arg.rfind("--", 0) == 0) {
            auto eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }
        // Yields the inline value if there is one, otherwise consumes the next argument by
        // advancing the loop's own index. The next argument is taken whatever it looks like, so
        // "--seconds -5" reaches the range check as -5. Call it at most once for an option, or it
        // swallows a further argument.
        auto takeValue = [&](std::string& out) -> bool {
            if (hasInlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        // A switch refuses an inline value, so "--demo=false" is an error and does not turn the
        // demo on.
        auto flag = [&](bool& target) -> bool {
            if (hasInlineValue) return false;
            target = true;
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            if (!flag(options.help)) return fail("--help takes no value");
        } else if (arg == "--version") {
            if (!flag(options.version)) return fail("--version takes no value");
        } else if (arg == "--headless") {
            if (!flag(options.headless)) return fail("--headless takes no value");
        } else if (arg == "--demo") {
            if (!flag(options.demo)) return fail("--demo takes no value");
        } else if (arg == "--seconds") {
            // The number lands in options.seconds before its range is checked. The default of -1,
            // which means no time limit, cannot be given here, while 0 is accepted.
            if (!takeValue(text) || !ParseFinite(text, options.seconds) || options.seconds < 0 ||
                options.seconds > kMaxRunSeconds)
                return fail("--seconds needs a number of seconds from 0 to " + Number(kMaxRunSeconds));
        } else if (arg == "--dt") {
            if (!takeValue(text) || !ParseFinite(text, options.dtSeconds) ||
                options.dtSeconds < kMinFrameStepSeconds || options.dtSeconds > kMaxFrameStepSeconds)
                return fail("--dt needs a frame step in seconds from " + Number(kMinFrameStepSeconds) +
                            " to " + Number(kMaxFrameStepSeconds));
            // The default step is itself a valid value, so a separate flag has to record that the
            // user chose one.
            options.dtGiven = true;
        } else if (arg == "--realtime") {
            if (!flag(options.realtime)) return fail("--realtime takes no value");
        } else if (arg == "--block-frames") {
            // These two limits are literals in both the test and the message; change them
            // together.
            if (!takeValue(text) || !ParseInt(text, options.blockFrames) || options.blockFrames < 16 ||
                options.blockFrames > 16384)
                return fail("--block-frames needs a block size from 16 to 16384 sample frames");
        } else if (arg == "--audio-buffer") {
            int frames = 0;
            // A power of two has a single bit set, so clearing its lowest set bit gives zero: 256
            // & 255 is 0, while 384 & 383 is 256 and is refused. Zero would pass that test too,
            // but the minimum excludes it first.
            if (!takeValue(text) || !ParseInt(text, frames) || frames < kMinAudioBufferFrames ||
                frames > kMaxAudioBufferFrames || (frames & (frames - 1)) != 0)
                return fail("--audio-buffer needs a power of two from " +
                            std::to_string(kMinAudioBufferFrames) + " to " +
                            std::to_string(kMaxAudioBufferFrames) + " sample frames");
            options.audioBufferFrames = frames;
        } else if (arg == "--seed") {
            std::uint64_t seed = 0;
            if (!takeValue(text) || !ParseInt(text, seed)) return fail("--seed needs a non-negative integer");
            // The seed is optional, so --seed 0 remains distinct from no seed at all.
            options.seed = seed;
        } else if (arg == "--log-level") {
            if (!takeValue(text) || !platform::Log::ParseLevel(text, options.logLevel))
                return fail("--log-level needs one of: debug, info, warning, error");
        } else if (arg == "--data-dir") {
            if (!takeValue(options.dataDir) || options.dataDir.empty())
                return fail("--data-dir needs a folder");
        } else if (arg == "--config") {
            if (!takeValue(options.configFile) || options.configFile.empty())
                return fail("--config needs a file");
        } else if (arg == "--show-fps") {
            if (!flag(options.showFps)) return fail("--show-fps takes no value");
        } else if (arg == "--network") {
            // ParseNetworkSetting in ConfigFile.cpp maps the same three words to their values, so
            // a new mode has to be added in both places.
            if (!takeValue(options.network) ||
                (options.network != "offline" && options.network != "lan" && options.network != "carrier"))
                return fail("--network needs one of: offline, lan, carrier");
        } else if (arg == "--script") {
            if (!takeValue(options.scriptFile) || options.scriptFile.empty())
                return fail("--script needs a file");
        } else if (arg == "--record") {
            if (!takeValue(options.recordFile) || options.recordFile.empty())
                return fail("--record needs a file name (.wav, .flac, .ogg, .opus or .mp3)");
        } else if (arg == "--screenshot") {
            if (!takeValue(options.screenshotFile) || options.screenshotFile.empty())
                return fail("--screenshot needs a PNG file name");
        } else if (arg == "--export") {
            if (!takeValue(options.exportFile) || options.exportFile.empty())
                return fail("--export needs a WAV file name");
        } else if (arg == "--passes") {
            if (!takeValue(text) || !ParseInt(text, options.exportPasses) || options.exportPasses < 1 ||
                options.exportPasses > kMaxExportPasses)
                return fail("--passes needs a number of passes from 1 to " +
                            std::to_string(kMaxExportPasses));
        } else if (arg == "--tracks") {
            if (!takeValue(options.tracksDir) || options.tracksDir.empty())
                return fail("--tracks needs a folder");
        } else if (arg == "--song") {
            if (!takeValue(options.song) || (options.song != "party" && options.song != "lofi"))
                return fail("--song needs one of: party, lofi");
            // options.song starts as "party", so its content cannot tell "--song party" from no
            // option; this flag can.
            songGiven = true;
        } else if (arg == "--mix") {
            if (!takeValue(options.mixCode)) return fail("--mix needs a stage code");
            // Decoded here just to report a bad code before anything starts. The result is dropped
            // and the text stays in options.mixCode. An empty value is not caught by takeValue, so
            // it goes to the decoder as well.
            StageCodeRead read = DecodeStageCode(options.mixCode);
            if (!read.ok) return fail("--mix " + QuoteExcerpt(options.mixCode) + ": " + read.error);
        } else if (arg.empty() || arg[0] != '-') {
            // The program takes no file names of its own: a file belongs to an option such as --config.
            return fail("unexpected argument: " + args[i]);
        } else {
            // Prints the argument as it was typed, including any "=value" that was cut from arg.
            return fail("unknown option: " + args[i]);
        }
    }
    // Tested after the loop so that the two options clash in either order.
    if (songGiven && !options.tracksDir.empty())
        return fail("--song and --tracks each name the song; give one");
    return {};
}

// The defaults shown for --dt, --block-frames, --passes and --song are written by hand and repeat
// the initialisers in AppOptions; change both together. The default of --audio-buffer comes from
// its constant.
std::string UsageText() {
    // The limits are printed from the same constants the parser checks.
    return "Usage: catstage [OPTION]...\n"
           "Drag cats onto the stage; each cat brings in one layer of a looping song.\n"
           "\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "      --headless         run without a window, as fast as the machine allows\n"
           "      --realtime         pace a headless run to the wall clock, one frame per step of the\n"
           "                         target frame rate (or of --dt), so network timings are real\n"
           "      --seconds N        stop after N seconds of game time (0 to " +
           Number(kMaxRunSeconds) +
           ")\n"
           "      --dt S             fixed frame step in seconds when headless (" +
           Number(kMinFrameStepSeconds) + " to " + Number(kMaxFrameStepSeconds) +
           ", default 1/60)\n"
           "      --block-frames N   audio block size in sample frames when headless (default 1024)\n"
           "      --audio-buffer N   the sound device's buffer in sample frames, a power of two from " +
           std::to_string(kMinAudioBufferFrames) + " to " + std::to_string(kMaxAudioBufferFrames) +
           "\n"
           "                         (default " +
           std::to_string(kDefaultAudioBufferFrames) +
           "; larger if the sound crackles)\n"
           "      --script FILE      play timed input actions from FILE (at most 1 MiB; action times\n"
           "                         from 0 to " +
           Number(kMaxRunSeconds) +
           " seconds)\n"
           "      --demo             play a built-in scripted session\n"
           "      --record FILE      write the final mix to FILE, in the format its extension names\n"
           "                         (.wav, .flac, .ogg, .opus, .mp3; WAV for any other)\n"
           "      --screenshot FILE.png  save the last frame as a PNG picture\n"
           "      --export FILE.wav  at the end of the run, write the cats on stage as whole passes of\n"
           "                         the song, a WAV that loops seamlessly\n"
           "      --passes N         passes for --export (1 to " +
           std::to_string(kMaxExportPasses) +
           ", default 1)\n"
           "      --tracks DIR       use the audio files in DIR (sorted by name) as the song's layers\n"
           "      --song NAME        play the built-in song NAME: party (the default) or lofi\n"
           "      --mix CODE         start with the stage of a shared code, such as CAT-1-100200\n"
           "      --data-dir DIR     keep the app's data in DIR\n"
           "      --config FILE      read the configuration record and service addresses from FILE (JSON)\n"
           "      --network MODE     pretend the network is offline, lan or carrier\n"
           "      --show-fps         show the frame rate and quality level\n"
           "      --seed N           seed the shared random generator\n"
           "      --log-level LEVEL  lowest level logged: debug, info, warning or error\n"
           "                         (default info)\n";
}
