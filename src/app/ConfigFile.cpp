/*
 * Turns a JSON configuration into an AppConfig, or refuses it as a whole. LoadRunConfig chooses
 * the file, LoadConfigFile reads it under a size cap, and ParseConfigText parses the text and
 * hands each section to its reader. The readers share one error string: the first fault fills it,
 * after which further lookups find nothing, so the calls can follow one another without checks and
 * a single test at the end decides. A field or section that is absent leaves the default in place.
 * The network mode from the command line is applied last, over the one in the file.
 */
#include "app/ConfigFile.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/AppServices.h"
#include "platform/services/AssetFolder.h"
#include "platform/services/FileAccess.h"

using nlohmann::json;
using platform::Log;

namespace {

// The fields read here sit at most three objects deep, as in testAds.fill.banner, so this leaves
// ample room for harmless extra keys.
constexpr int kMaxNestingDepth = 32;

// Reads typed fields of one section; the first wrong field ends the reading with an error naming it.
class SectionReader {
  public:
    // A null section is allowed and behaves like an empty one, so each target keeps its default.
    // The reader borrows both the error string and the section; they must outlive it, and the
    // parsed root must not change meanwhile. The path is used for error messages alone.
    SectionReader(std::string& error, const json* section, std::string path)
        : error_(error), section_(section), path_(std::move(path)) {}

    bool Present() const { return section_ != nullptr; }
    // Looks for the key alone: a field of the wrong type counts as present, and unlike Find it
    // still answers after an error.
    bool Has(const char* name) const { return section_ && section_->contains(name); }

    // Like the other field methods, it leaves the target alone when the key is absent. A JSON null
    // is a present value of the wrong type and is refused; an empty text is accepted.
    void Text(const char* name, std::string& target) {
        if (const json* value = Find(name)) {
            if (!value->is_string()) return Fail(name, "must be text");
            target = value->get<std::string>();
        }
    }
    void Bool(const char* name, bool& target) {
        if (const json* value = Find(name)) {
            if (!value->is_boolean()) return Fail(name, "must be true or false");
            target = value->get<bool>();
        }
    }
    // Accepts a whole number written as a float, so 3.0 gives 3 and 2.5 is refused. The range is
    // tested on a double, which holds each 32-bit integer exactly, before the cast; converting an
    // out-of-range double to int would be undefined.
    void Int32(const char* name, int& target) {
        if (const json* value = Find(name)) {
            bool whole =
                value->is_number_integer() ||
                (value->is_number_float() && std::trunc(value->get<double>()) == value->get<double>());
            if (!whole) return Fail(name, "must be a whole number");
            double number = value->get<double>();
            if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
                return Fail(name, "is out of the 32-bit range");
            target = static_cast<int>(number);
        }
    }
    // A duration or delay: from 0 to `most` seconds. Past that a run stalls (an ad that never closes, a
    // fade of days) or the value no longer fits the types the timers use.
    void Seconds(const char* name, float& target, double most) {
        // The type is tested first because get<double>() throws on text, and the try block in
        // ParseConfigText covers just the parse. The negated comparisons would refuse a NaN too.
        if (const json* value = Find(name)) {
            if (!value->is_number() || !(value->get<double>() >= 0) || !(value->get<double>() <= most))
                return Fail(name, ("must be a number of seconds from 0 to " + Number(most)).c_str());
            target = static_cast<float>(value->get<double>());
        }
    }
    // A whole number of seconds from 0 to `most`.
    void WholeSeconds(const char* name, int& target, int most) {
        if (!Find(name)) return;
        // Int32 writes to a local copy, so a value outside the allowed range does not reach the
        // target.
        int seconds = target;
        Int32(name, seconds);
        // Find answered above, so error_ was empty at that point and anything in it now comes from
        // Int32. Without this return a large negative number would have its message replaced.
        if (!error_.empty()) return;
        if (seconds < 0 || seconds > most)
            return Fail(name,
                        ("must be a whole number of seconds from 0 to " + std::to_string(most)).c_str());
        target = seconds;
    }
    void Color(const char* name, std::array<float, 4>& target) {
        if (const json* value = Find(name)) {
            constexpr const char* kWhy = "must be four numbers from 0 to 1 (red, green, blue, alpha)";
            if (!value->is_array() || value->size() != 4) return Fail(name, kWhy);
            // Collected in a local array so that a bad third number does not leave the target with
            // two new components and two old ones.
            std::array<float, 4> color{};
            for (size_t i = 0; i < 4; ++i) {
                const json& part = (*value)[i];
                if (!part.is_number() || part.get<double>() < 0 || part.get<double>() > 1)
                    return Fail(name, kWhy);
                color[i] = part.get<float>();
            }
            target = color;
        }
    }
    // The target stays empty when the key is absent, which keeps "not set" apart from the three
    // modes.
    void Network(const char* name, std::optional<platform::Reachability>& target) {
        if (const json* value = Find(name)) {
            platform::Reachability reachability{};
            if (!value->is_string() || !ParseNetworkSetting(value->get<std::string>(), reachability))
                return Fail(name, "must be \"offline\", \"lan\" or \"carrier\"");
            target = reachability;
        }
    }

    // Text that must be one of `allowed`.
    void Choice(const char* name, std::string& target, std::initializer_list<const char*> allowed) {
        if (const json* value = Find(name)) {
            // Built before the checks because a wrong type and an unknown word share the message,
            // for example: must be one of "EEA" "notEEA". The comparison is exact, so "eea" is
            // refused.
            std::string why = "must be one of";
            for (const char* option : allowed) why += std::string(" \"") + option + "\"";
            if (!value->is_string()) return Fail(name, why.c_str());
            std::string text = value->get<std::string>();
            for (const char* option : allowed)
                if (text == option) {
                    target = text;
                    return;
                }
            Fail(name, why.c_str());
        }
    }
    // Two numbers of seconds from 0 to `most`, the first not above the second.
    void SecondsRange(const char* name, float& low, float& high, double most) {
        if (const json* value = Find(name)) {
            std::string why = "must be two numbers of seconds [least, most], from 0 to " + Number(most);
            if (!value->is_array() || value->size() != 2 || !(*value)[0].is_number() ||
                !(*value)[1].is_number())
                return Fail(name, why.c_str());
            double a = (*value)[0].get<double>();
            double b = (*value)[1].get<double>();
            // Testing the low end against 0, the high end against the low and the high end against
            // the limit bounds both numbers. With a limit of 60, [0.5, 2] passes and [2, 0.5]
            // fails the middle test.
            if (!(a >= 0) || !(b >= a) || !(b <= most)) return Fail(name, why.c_str());
            low = static_cast<float>(a);
            high = static_cast<float>(b);
        }
    }
    // Returns null both for an absent object and for one of the wrong type; the error string tells
    // them apart. Either way the result can go straight into another SectionReader, which then
    // reads nothing.
    const json* Object(const char* name) {
        const json* value = Find(name);
        if (value && !value->is_object()) {
            Fail(name, "must be an object");
            return nullptr;
        }
        return value;
    }

  private:
    // to_string writes six decimals, so 60 becomes "60.000000", then "60." and finally "60". The
    // decimal point stops the stripping before it reaches the zero of 60.
    static std::string Number(double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }
    // The typed methods do their lookups through here, and this is what makes the first error
    // final: once error_ is filled, each later field looks absent and its target is left alone.
    const json* Find(const char* name) const {
        if (!error_.empty() || !section_) return nullptr;
        auto it = section_->find(name);
        return it == section_->end() ? nullptr : &*it;
    }
    // Overwrites error_ without looking, which is fine as long as callers come here after a
    // successful Find. The path gives names such as "testAds.fill.banner"; with an empty path the
    // bare field name is shown.
    void Fail(const char* name, const char* why) {
        error_ = "field \"" + (path_.empty() ? std::string() : path_ + ".") + name + "\" " + why;
    }

    std::string& error_;
    const json* section_;
    std::string path_;
};

// The named top-level section, or nullptr when absent; a section that is not an object is an error.
const json* Section(const json& root, const char* name, std::string& error) {
    // Keeps the first error; a later section of the wrong type would otherwise replace it.
    if (!error.empty()) return nullptr;
    auto it = root.find(name);
    if (it == root.end()) return nullptr;
    if (!it->is_object()) {
        error = std::string("field \"") + name + "\" must be an object";
        return nullptr;
    }
    return &*it;
}

// Walks the record's own table of names and member pointers, so a field added to kFields is read
// without a change here. With no section at all, each name goes into absent.
void ReadRecord(const json* section, std::string& error, ZorvikConfig& record,
                std::vector<std::string>& absent) {
    SectionReader reader(error, section, "zorvikConfig");
    for (const auto& field : ZorvikConfig::kFields) {
        if (!reader.Has(field.name)) absent.emplace_back(field.name);
        reader.Text(field.name, record.*field.member);
    }
}

// The longest duration or delay the file may set, and the longest interstitial window.
constexpr double kMaxSettingSeconds = 60;
constexpr int kMaxInterstitialWindowSeconds = 24 * 60 * 60;

// Keys are matched with exact case. When several fields are wrong, the one read first here is
// reported, whatever their order in the file.
void ReadScene(const json* section, std::string& error, SceneSettings& scene) {
    SectionReader reader(error, section, "scene");
    reader.Bool("SHOWFPS", scene.SHOWFPS);
    reader.WholeSeconds("interstitial_freq", scene.interstitial_freq, kMaxInterstitialWindowSeconds);
    reader.Bool("enableLoadingScreen", scene.enableLoadingScreen);
    reader.Bool("enableBanner", scene.enableBanner);
    reader.Bool("enableRewardedVideos", scene.enableRewardedVideos);
    reader.Bool("disableAllAds", scene.disableAllAds);
    reader.Seconds("updateInterval", scene.updateInterval, kMaxSettingSeconds);
    reader.Int32("triggerEvent", scene.triggerEvent);
    reader.Int32("fadeType", scene.fadeType);
    reader.Seconds("duration", scene.duration, kMaxSettingSeconds);
    reader.Seconds("waitTime", scene.waitTime, kMaxSettingSeconds);
    reader.Color("fadeColor", scene.fadeColor);
    reader.Choice("jamFormat", scene.jamFormat, {"mp3", "flac", "ogg", "opus", "wav"});
}

void ReadConsent(const json* section, std::string& error, ConsentConfig& consent) {
    SectionReader reader(error, section, "consent");
    reader.Choice("geography", consent.geography, {"EEA", "notEEA"});
    reader.Choice("headlessAnswer", consent.headlessAnswer, {"consent", "refuse", "open"});
}

void ReadTestAds(const json* section, std::string& error, TestAdsConfig& ads) {
    SectionReader reader(error, section, "testAds");
    {
        // SectionReader does not join paths, so the nested reader is given the full one. It shares
        // the same error string, and a fault in this object also stops the fields that follow
        // outside it.
        SectionReader fill(error, reader.Object("fill"), "testAds.fill");
        fill.Bool("banner", ads.fillBanner);
        fill.Bool("interstitial", ads.fillInterstitial);
        fill.Bool("rewarded", ads.fillRewarded);
    }
    reader.SecondsRange("loadDelaySeconds", ads.loadDelayMinSeconds, ads.loadDelayMaxSeconds,
                        kMaxSettingSeconds);
    {
        SectionReader loadErrors(error, reader.Object("loadErrors"), "testAds.loadErrors");
        loadErrors.Bool("banner", ads.loadErrorBanner);
        loadErrors.Bool("interstitial", ads.loadErrorInterstitial);
        loadErrors.Bool("rewarded", ads.loadErrorRewarded);
    }
    {
        SectionReader showErrors(error, reader.Object("showErrors"), "testAds.showErrors");
        showErrors.Bool("interstitial", ads.showErrorInterstitial);
        showErrors.Bool("rewarded", ads.showErrorRewarded);
    }
    reader.Choice("consentError", ads.consentError, {"none", "update", "form"});
    reader.Bool("offline", ads.offline);
    reader.Seconds("headlessCloseSeconds", ads.headlessCloseSeconds, kMaxSettingSeconds);
    reader.Seconds("rewardCountdownSeconds", ads.rewardCountdownSeconds, kMaxSettingSeconds);
}

// Puts a comma between names and none before the first: two names a and b give "a, b".
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

std::filesystem::path DefaultConfigPath() { return platform::AssetFile("config", "catstage.json"); }

// Matches exactly and leaves reachability untouched when it returns false, so callers must test
// the result before using the value.
bool ParseNetworkSetting(std::string_view text, platform::Reachability& reachability) {
    if (text == "offline")
        reachability = platform::Reachability::NotReachable;
    else if (text == "lan")
        reachability = platform::Reachability::ViaLocalNetwork;
    else if (text == "carrier")
        reachability = platform::Reachability::ViaCarrier;
    else
        return false;
    return true;
}

// Returns nullopt after logging the reason, so callers need not log again. sourceName serves the
// messages and config.sourcePath; nothing is opened here. Keys that no reader asks for are
// ignored.
std::optional<AppConfig> ParseConfigText(std::string_view text, const std::string& sourceName) {
    auto refuse = [&sourceName](const std::string& why) -> std::optional<AppConfig> {
        Log::Error("Configuration file " + sourceName + ": " + why);
        return std::nullopt;
    };
    // LoadConfigFile caps its read as well, but text may be passed in directly, so the limit is
    // tested again before parsing.
    if (text.size() > kMaxConfigFileBytes) return refuse("is larger than 1 MiB");

    bool tooDeep = false;
    // Returning false from the callback makes the parser discard values; it does not end the parse
    // or raise an error. The flag is therefore needed to tell a cut-down document from a complete
    // one.
    json::parser_callback_t limitDepth = [&tooDeep](int depth, json::parse_event_t, json&) {
        if (depth > kMaxNestingDepth) tooDeep = true;
        return !tooDeep;
    };
    json root;
    try {
        root = json::parse(text, limitDepth);
    } catch (const json::exception& e) {
        return refuse(std::string("is not valid JSON: ") + e.what());
    }
    // Must come before the use of root, since discarded parts could otherwise pass for absent
    // fields and silently take defaults.
    if (tooDeep) return refuse("nests deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    // find() on an array or a number reports nothing found, so without this test a file holding
    // just [] would be accepted as all defaults.
    if (!root.is_object()) return refuse("the top level must be an object");

    AppConfig config;
    config.sourcePath = sourceName;
    std::string error;
    std::vector<std::string> absent;
    // The record is dereferenced without a test, so a default AppConfig has to come with one
    // already allocated.
    ReadRecord(Section(root, "zorvikConfig", error), error, *config.zorvikConfig, absent);
    if (const json* services = Section(root, "services", error)) {
        SectionReader reader(error, services, "services");
        reader.Text("catalogueBase", config.services.catalogueBase);
        reader.Text("visitCounterBase", config.services.visitCounterBase);
    }
    if (const json* links = Section(root, "links", error)) {
        SectionReader reader(error, links, "links");
        reader.Text("instagram", config.links.instagram);
        reader.Text("facebook", config.links.facebook);
        reader.Text("privacyPolicy", config.links.privacyPolicy);
    }
    ReadScene(Section(root, "scene", error), error, config.scene);
    ReadConsent(Section(root, "consent", error), error, config.consent);
    ReadTestAds(Section(root, "testAds", error), error, config.testAds);
    // Reads the fields at the top level through the same class, with the root as its section and
    // an empty path.
    SectionReader top(error, &root, "");
    top.Network("network", config.network);
    // The check below also runs when the file has no identifier, so the default must be valid too.
    // It is skipped after an earlier error to keep that message.
    top.Text("identifier", config.app.identifier);
    // The identifier names the data and preferences folders, so it may not climb out of them.
    if (error.empty() && !platform::AppServices::IsValidIdentifier(config.app.identifier))
        error =
            "\"identifier\" must be a reverse-domain name such as com.example.app (letters, digits, '.', "
            "'-' and '_')";
    top.Text("productName", config.app.productName);
    top.Text("launcher", config.app.launcherProgram);
    // The one place where the readers' shared error is acted on. Fields may already be filled in
    // by now, but the partly read config is dropped.
    if (!error.empty()) return refuse(error);

    // Absent record fields do not refuse the file. The warning waits until here so that it appears
    // for accepted files only.
    if (!absent.empty())
        Log::Warning("Configuration file " + sourceName + ": \"zorvikConfig\" lacks " + Joined(absent) +
                     "; they stay empty");
    return config;
}

// A file that cannot be read and one that cannot be parsed both end as nullopt, each with its
// reason logged.
std::optional<AppConfig> LoadConfigFile(const std::string& path) {
    platform::FileRead file = platform::ReadFileCapped(path, kMaxConfigFileBytes);
    if (!file.ok) {
        Log::Error("Configuration file " + path + ": " + file.error);
        return std::nullopt;
    }
    return ParseConfigText(file.bytes, path);
}

// The built-in defaults stand in for a missing shipped file alone. A file named on the command
// line that fails to load gives nullopt with no fallback to the shipped one, and so does a shipped
// file that exists but is refused.
std::optional<AppConfig> LoadRunConfig(const std::string& commandLineFile, const std::string& networkOption) {
    std::optional<AppConfig> config;
    if (!commandLineFile.empty()) {
        config = LoadConfigFile(commandLineFile);
    } else {
        std::string shipped = DefaultConfigPath().string();
        // With an error code, exists() returns false instead of throwing, so a path that cannot be
        // examined is treated as missing.
        std::error_code ec;
        if (std::filesystem::exists(shipped, ec)) {
            config = LoadConfigFile(shipped);
        } else {
            Log::Warning("Configuration file " + shipped + " is missing; using the built-in defaults");
            config = AppConfig{};
        }
    }
    if (!config) return std::nullopt;
    // Applied after the file so that the command line wins: with "lan" in the file and --network
    // offline, the result is offline. An empty option keeps the file's setting, and so does a word
    // that ParseNetworkSetting does not know.
    platform::Reachability reachability{};
    if (!networkOption.empty() && ParseNetworkSetting(networkOption, reachability))
        config->network = reachability;
    return config;
}
