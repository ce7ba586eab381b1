#include "app/App.h"

#include <algorithm>
#include <iostream>

#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/CoreSetup.h"
#include "app/DisplaySetup.h"
#include "app/FramePacer.h"
#include "app/MixExport.h"
#include "app/OutputChecks.h"
#include "app/ScriptSetup.h"
#include "app/StageQueries.h"
#include "app/StageShare.h"
#include "app/StopSignal.h"
#include "app/ZorvikonScene.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundFileRecorder.h"
#include "platform/core/Engine.h"
#include "platform/core/HugePageHeap.h"
#include "platform/core/Log.h"
#include "platform/services/AssetFolder.h"

using platform::Log;

namespace {

constexpr double kDefaultHeadlessSeconds = 10;
constexpr double kAfterScriptSeconds =
    0.5;  // a headless scripted run lingers so the last action is seen and heard

// The --record file. WAV keeps its own writer, whose header stays current while the run goes on; the other
// formats are encoded as the blocks come.
class RunRecording {
  public:
    RunRecording(platform::Engine& engine, const AppOptions& options)
        : audio_(engine.GetServices().Get<platform::AudioSystem>()), file_(options.recordFile) {
        encoded_ = !file_.empty() && platform::SoundFileFormatFor(file_, format_) &&
                   format_ != platform::SoundFileFormat::Wav;
    }

    bool Start() {
        if (encoded_) {
            if (!encoder_.Open(file_, format_)) return false;
            audio_->AddMixSink(&encoder_);
            Log::Info("Recording the mix to " + file_);
        } else if (!file_.empty() && !audio_->StartRecording(file_)) {
            return false;
        }
        return true;
    }

    // False, after a log line, when the file is incomplete.
    bool Stop() {
        if (encoded_) {
            audio_->RemoveMixSink(&encoder_);
            if (!encoder_.Close()) {
                Log::Error("The recording " + file_ + " is incomplete");
                return false;
            }
        } else if (!file_.empty()) {
            if (!audio_->StopRecording()) {
                Log::Error("The recording " + file_ + " is incomplete");
                return false;
            }
        }
        return true;
    }

  private:
    platform::AudioSystem* audio_;
    std::string file_;
    platform::SoundFileFormat format_ = platform::SoundFileFormat::Wav;
    bool encoded_ = false;
    platform::SoundFileRecorder encoder_;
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
    } while (!engine.QuitRequested() && StopSignal() == 0);
}

// The run's exit code once its frames are done: 128 + the signal that stopped it, else 1 when an output
// failed, else 0. The outputs are written either way.
int EndStatus(platform::Engine& engine, const AppOptions& options, const platform::Ref<ScriptPlayer>& player,
              RunRecording& recording) {
    int status = 0;
    if (int signal = StopSignal(); signal != 0) {
        Log::Warning(std::string("Stopped by ") + SignalName(signal) + " after " +
                     std::to_string(engine.Time().time) + " s of game time");
        status = 128 + signal;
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
    if (!recording.Stop()) status = status ? status : 1;
    return status;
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
    ClearStopSignal();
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
    RunRecording recording(engine, options);
    if (!recording.Start()) return 1;
    if (!options.mixCode.empty()) MixStageCode(engine, options.mixCode);
    platform::Ref<ScriptPlayer> player;
    if (scripted) player = StartScript(engine, std::move(script));

    if (options.headless) {
        RunHeadless(engine, options, scripted, player);
    } else {
        double seconds = options.seconds;
        engine.RunRealtime([&engine, seconds] {
            platform::HugePageHeap::Follow();
            return seconds < 0 || engine.Time().time < seconds;
        });
        RememberWindowPlace(engine);
    }

    return EndStatus(engine, options, player, recording);
}
