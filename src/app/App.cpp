#include "app/App.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/CoreSetup.h"
#include "app/DisplaySetup.h"
#include "app/MixExport.h"
#include "app/ScriptPlayer.h"
#include "app/SongChoice.h"
#include "app/SongSetup.h"
#include "app/StageQueries.h"
#include "app/StageShare.h"
#include "app/ZorvikonScene.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundFileRecorder.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/AssetFolder.h"
#include "platform/services/DataFolder.h"
#include "platform/services/FileAccess.h"
#include "platform/services/Preferences.h"

using platform::Log;

namespace {

constexpr double kDefaultHeadlessSeconds = 10;
constexpr double kAfterScriptSeconds =
    0.5;  // a headless scripted run lingers so the last action is seen and heard
constexpr size_t kMaxScriptBytes = 1 << 20;
// A paced run that falls further behind the wall clock than this forgets the debt instead of racing.
constexpr double kMaxPacingLagSeconds = 0.25;

// The signal that asked a headless run to stop; the frame loop reads it between frames.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) { stopSignal = signal; }

// Headless, SIGINT, SIGTERM and SIGPIPE end the run after the current frame, so the recording is closed
// whole. A window already turns SIGINT and SIGTERM into a quit; there a closed output pipe is ignored. A
// file-size limit makes a write fail (and be reported) instead of killing the program.
void InstallSignalHandlers(bool headless) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (headless) {
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGPIPE, &action, nullptr);
    } else {
        signal(SIGPIPE, SIG_IGN);
    }
    signal(SIGXFSZ, SIG_IGN);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            return "a signal";
    }
}

bool ReadScriptFile(const std::string& path, double notBeforeSeconds, std::vector<ScriptAction>& actions) {
    platform::FileRead file = platform::ReadFileCapped(path, kMaxScriptBytes);
    if (!file.ok) {
        std::cerr << "catstage: cannot read the script " << path << ": " << file.error << "\n";
        return false;
    }
    ScriptParse parsed = ParseScript(file.bytes, notBeforeSeconds);
    if (!parsed.ok) {
        std::cerr << "catstage: " << path << ", " << parsed.error << "\n";
        return false;
    }
    actions.insert(actions.end(), parsed.actions.begin(), parsed.actions.end());
    return true;
}

// The demo's actions, then the script file's; each reports errors by its own line numbers.
bool ReadScript(const AppOptions& options, std::vector<ScriptAction>& actions) {
    if (options.demo) {
        ScriptParse demo = ParseScript(DemoScriptText());
        if (!demo.ok) {
            std::cerr << "catstage: the demo, " << demo.error << "\n";
            return false;
        }
        actions = std::move(demo.actions);
    }
    if (options.scriptFile.empty()) return true;
    double notBefore = actions.empty() ? 0 : actions.back().atSeconds;
    return ReadScriptFile(options.scriptFile, notBefore, actions);
}

// Every file the run reads before it writes anything.
std::vector<std::string> InputFiles(const AppOptions& options) {
    std::vector<std::string> inputs;
    if (!options.configFile.empty()) inputs.push_back(options.configFile);
    if (!options.scriptFile.empty()) inputs.push_back(options.scriptFile);
    std::string songFolder = options.tracksDir.empty() ? platform::AssetFolder("song") : options.tracksDir;
    std::error_code ec;
    for (const std::string& folder : {songFolder, platform::AssetFolder("song2"),
                                      platform::AssetFolder("sfx"), platform::AssetFolder("art")})
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            inputs.push_back(it->path().string());
    return inputs;
}

bool SameOutput(const std::string& first, const std::string& second) {
    if (platform::IsSameFile(first, second)) return true;
    // Made absolute first: a bare name has no existing part for weakly_canonical to resolve, so "mix.wav"
    // and "./mix.wav" would not compare equal.
    auto resolve = [](const std::string& path, std::error_code& ec) {
        auto absolute = std::filesystem::absolute(path, ec);
        return ec ? absolute : std::filesystem::weakly_canonical(absolute, ec);
    };
    std::error_code ec1, ec2;
    auto a = resolve(first, ec1);
    auto b = resolve(second, ec2);
    return !ec1 && !ec2 && a == b;
}

// Outputs are checked before the run, so a run never ends in an output it could not write, nor writes over
// what it reads. The script's screenshots are outputs too.
struct Output {
    std::string path;
    std::string what;
    const char* failure;
    const char* format;  // the extension of what is written
};

std::vector<Output> OutputsOf(const AppOptions& options, const std::vector<ScriptAction>& script) {
    std::vector<Output> outputs;
    if (!options.recordFile.empty()) {
        // A recording is written in the format its extension names; any other name gets WAV.
        platform::SoundFileFormat format = platform::SoundFileFormat::Wav;
        platform::SoundFileFormatFor(options.recordFile, format);
        outputs.push_back({options.recordFile, "recording", "Could not create the recording ",
                           platform::SoundFileExtension(format)});
    }
    if (!options.screenshotFile.empty())
        outputs.push_back({options.screenshotFile, "screenshot", "Could not save the screenshot ", ".png"});
    for (const ScriptAction& action : script)
        if (action.verb == ScriptVerb::Screenshot)
            outputs.push_back({action.file, "screenshot of script line " + std::to_string(action.line),
                               "Could not save the screenshot ", ".png"});
    if (!options.exportFile.empty())
        outputs.push_back({options.exportFile, "export", "Could not export the mix to ", ".wav"});
    return outputs;
}

bool CheckOutputs(const AppOptions& options, const std::vector<ScriptAction>& script) {
    std::vector<Output> outputs = OutputsOf(options, script);
    std::vector<std::string> inputs = InputFiles(options);
    for (const Output& output : outputs) {
        // A name that promises another format would mislead whoever opens the file later.
        std::string extension = std::filesystem::path(output.path).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!extension.empty() && extension != output.format)
            Log::Warning("The " + output.what + " " + output.path + " is written as " +
                         (std::string_view(output.format) == ".png" ? "PNG" : "WAV") +
                         " data whatever its name says");
        std::string error;
        if (!platform::CheckOutputPath(output.path, error)) {
            Log::Error(output.failure + output.path + ": " + error);
            return false;
        }
        for (const std::string& input : inputs) {
            if (platform::IsSameFile(output.path, input)) {
                Log::Error("The " + output.what + " " + output.path + " is " + input +
                           ", one of the run's inputs; choose another file");
                return false;
            }
        }
    }
    // Two outputs on one file would lose one of them; only screenshots may replace each other.
    auto isScreenshot = [](const Output& output) { return output.what.starts_with("screenshot"); };
    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
            if (!(isScreenshot(outputs[a]) && isScreenshot(outputs[b])) &&
                SameOutput(outputs[a].path, outputs[b].path)) {
                Log::Error("The " + outputs[a].what + " and the " + outputs[b].what + " are the same file " +
                           outputs[a].path);
                return false;
            }
    return true;
}

// The file an output replaces: its folder resolved, its own name not, since a link there is replaced and
// never followed.
std::filesystem::path ReplacedFile(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec) return path;
    std::filesystem::path folder = std::filesystem::weakly_canonical(absolute.parent_path(), ec);
    return ec ? absolute : folder / absolute.filename();
}

// Outputs never replace what the program keeps: the preferences, the consent answer, the catalogue cache,
// the icons and the lock of the data folder. Checked once the data folder is known and held.
bool CheckOutputsAgainstKeptFiles(platform::Engine& engine, const AppOptions& options,
                                  const std::vector<ScriptAction>& script) {
    auto& services = engine.GetServices();
    std::filesystem::path data = services.Get<platform::DataFolder>()->Path();
    std::vector<std::filesystem::path> kept = {
        services.Get<platform::Preferences>()->FilePath(),
        data / "consent.json",
        data / "crosspromo.json",
        data / platform::DataFolder::kLockFileName,
    };
    for (auto& file : kept) file = ReplacedFile(file);
    const std::filesystem::path icons = ReplacedFile(data / "images");
    for (const Output& output : OutputsOf(options, script)) {
        std::filesystem::path target = ReplacedFile(output.path);
        bool isKept =
            target.parent_path() == icons || std::find(kept.begin(), kept.end(), target) != kept.end();
        if (isKept) {
            Log::Error("The " + output.what + " " + output.path + " is " + target.string() +
                       ", a file the program keeps in its data folder; choose another file");
            return false;
        }
    }
    return true;
}

ScriptPlayer& StartScript(platform::Engine& engine, std::vector<ScriptAction> actions) {
    auto& object = engine.CreateObject("ScriptPlayer");
    object.KeepAcrossSceneLoads();
    return object.AddComponent<ScriptPlayer>([&engine, &actions](ScriptPlayer& player) {
        player.actions = std::move(actions);
        player.locator.paletteImage = [&engine](int i, platform::Vec2& p) {
            return ScrollPaletteToImage(engine, i, p);
        };
        player.locator.position = [&engine](int j, platform::Vec2& p) {
            return PositionCenter(engine, j, p);
        };
        player.locator.resetControl = [&engine](platform::Vec2& p) { return ResetControlCenter(engine, p); };
        player.locator.screenshot = [&engine](const std::string& path) {
            return SaveScreenshot(engine, path);
        };
        player.locator.mix = [&engine](const std::string& code) { MixStageCode(engine, code); };
        player.locator.drop = [&engine](const std::vector<std::string>& paths) {
            DropOwnLoops(engine, paths);
        };
    });
}

// Keeps a headless run's frames on the wall clock: each frame's step is waited out after the frame.
class FramePacer {
  public:
    explicit FramePacer(bool enabled) : enabled_(enabled), start_(Clock::now()) {}
    void After(double stepSeconds) {
        if (!enabled_) return;
        pacedSeconds_ += stepSeconds;
        double behind = std::chrono::duration<double>(Clock::now() - start_).count() - pacedSeconds_;
        if (behind > kMaxPacingLagSeconds) pacedSeconds_ += behind;
        std::this_thread::sleep_until(start_ + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(pacedSeconds_)));
    }

  private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    Clock::time_point start_;
    double pacedSeconds_ = 0;
};

// Steps fixed frames until the run's end, a quit or a stop signal. Without --seconds a scripted run ends
// after its last action, an unscripted one after a few seconds. With --realtime the frames follow the wall
// clock, at the engine's target frame rate unless --dt gave the step.
void RunHeadless(platform::Engine& engine, const AppOptions& options, bool scripted,
                 const platform::Ref<ScriptPlayer>& player) {
    double scriptDoneAt = -1;
    FramePacer pacer(options.realtime);
    do {
        double step = options.dtSeconds;
        if (options.realtime && !options.dtGiven) step = 1.0 / std::max(1, engine.TargetFrameRate());
        engine.Step(step);
        pacer.After(step);
        double now = engine.Time().time;
        if (options.seconds >= 0) {
            if (now >= options.seconds) break;
        } else if (!scripted) {
            if (now >= kDefaultHeadlessSeconds) break;
        } else if (!player || player->Finished()) {
            if (scriptDoneAt < 0) scriptDoneAt = now;
            if (now >= scriptDoneAt + kAfterScriptSeconds) break;
        }
    } while (!engine.QuitRequested() && stopSignal == 0);
}

}  // namespace

int RunApp(const std::vector<std::string>& args) {
    AppOptions options;
    ParseResult parsed = ParseCommandLine(args, options);
    if (!parsed.ok) {
        std::cerr << "catstage: " << parsed.error << "\nTry 'catstage --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << "catstage " << CATSTAGE_VERSION_TEXT << "\n";
        return 0;
    }
    Log::SetMinimumLevel(options.logLevel);
    Log::Debug("Assets from " + platform::AssetOrigin());
    stopSignal = 0;
    InstallSignalHandlers(options.headless);

    std::vector<ScriptAction> script;
    bool scripted = options.demo || !options.scriptFile.empty();
    if (scripted && !ReadScript(options, script)) return 2;
    if (!CheckOutputs(options, script)) return 1;

    platform::Engine engine;
    if (!InstallCoreServices(engine, options)) return 2;
    if (!CheckOutputsAgainstKeptFiles(engine, options, script)) return 1;
    if (!InstallAudio(engine, options)) return 1;
    if (!InstallDisplay(engine, options)) return 1;
    RegisterZorvikonScene(engine, options);
    if (!engine.LoadScene(kMainSceneName)) return 1;
    // The recording is created only now that every layer is loaded.
    auto* audio = engine.GetServices().Get<platform::AudioSystem>();
    platform::SoundFileFormat recordFormat = platform::SoundFileFormat::Wav;
    bool encodedRecord = !options.recordFile.empty() &&
                         platform::SoundFileFormatFor(options.recordFile, recordFormat) &&
                         recordFormat != platform::SoundFileFormat::Wav;
    // WAV keeps its own writer, whose header stays current while the run goes on; the other formats are
    // encoded as the blocks come.
    platform::SoundFileRecorder encoded;
    if (encodedRecord) {
        if (!encoded.Open(options.recordFile, recordFormat)) return 1;
        audio->AddMixSink(&encoded);
        Log::Info("Recording the mix to " + options.recordFile);
    } else if (!options.recordFile.empty() && !audio->StartRecording(options.recordFile)) {
        return 1;
    }
    if (!options.mixCode.empty()) MixStageCode(engine, options.mixCode);
    platform::Ref<ScriptPlayer> player;
    if (scripted) player = StartScript(engine, std::move(script));

    if (options.headless) {
        RunHeadless(engine, options, scripted, player);
    } else {
        double seconds = options.seconds;
        engine.RunRealtime([&engine, seconds] { return seconds < 0 || engine.Time().time < seconds; });
        RememberWindowPlace(engine);
    }

    int status = 0;
    if (stopSignal != 0) {
        Log::Warning(std::string("Stopped by ") + SignalName(stopSignal) + " after " +
                     std::to_string(engine.Time().time) + " s of game time");
        status = 128 + stopSignal;
    }
    if (!options.screenshotFile.empty()) {
        // A failure is logged with its reason where it happens.
        if (SaveScreenshot(engine, options.screenshotFile))
            Log::Info("Screenshot saved to " + options.screenshotFile);
        else
            status = status ? status : 1;
    }
    if (player && player->FailedScreenshots() > 0) status = status ? status : 1;
    if (!options.exportFile.empty() && !ExportStageMix(engine, options.exportFile, options.exportPasses))
        status = status ? status : 1;
    if (encodedRecord) {
        audio->RemoveMixSink(&encoded);
        if (!encoded.Close()) {
            Log::Error("The recording " + options.recordFile + " is incomplete");
            status = status ? status : 1;
        }
    } else if (!options.recordFile.empty()) {
        if (!audio->StopRecording()) {
            Log::Error("The recording " + options.recordFile + " is incomplete");
            status = status ? status : 1;
        }
    }
    return status;
}
