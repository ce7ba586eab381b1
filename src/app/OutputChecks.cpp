#include "app/OutputChecks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "platform/audio/SoundFileRecorder.h"
#include "platform/core/Log.h"
#include "platform/services/AssetFolder.h"
#include "platform/services/DataFolder.h"
#include "platform/services/FileAccess.h"
#include "platform/services/Preferences.h"

using platform::Log;

namespace {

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

// The file an output replaces: its folder resolved, its own name not, since a link there is replaced and
// never followed.
std::filesystem::path ReplacedFile(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec) return path;
    std::filesystem::path folder = std::filesystem::weakly_canonical(absolute.parent_path(), ec);
    return ec ? absolute : folder / absolute.filename();
}

}  // namespace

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
