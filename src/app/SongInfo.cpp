/*
 * Works out a song's tempo and the instrument name of each layer. ReadSongInfo first fills both
 * with fallbacks, a tempo estimated from the pass length and names from the files, and then
 * replaces what a usable metadata file supplies. Bad metadata therefore costs only detail and
 * never fails the song.
 */
#include "app/SongInfo.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/net/UntrustedJson.h"
#include "platform/services/FileAccess.h"

using platform::Log;

namespace {

constexpr std::size_t kMaxMetadataBytes = 64 * 1024;
constexpr double kMinTempoBpm = 80;
constexpr double kMaxTempoBpm = 160;
constexpr size_t kMaxInstrumentChars = 24;

std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// At most kMaxInstrumentChars bytes, never ending inside a UTF-8 sequence.
std::string ShortName(const std::string& name) {
    if (name.size() <= kMaxInstrumentChars) return name;
    // Steps back while the first byte left out is a continuation byte. If a two-byte character
    // fills bytes 23 and 24, the cut moves from 24 to 23 and drops it whole.
    size_t end = kMaxInstrumentChars;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

// Assumes a pass of whole bars with four beats each and picks the tempo nearest 120. For 8
// seconds, 3, 4 and 5 bars give 90, 120 and 150, so 120 wins. A pass of 1 second already gives 240
// at one bar, so nothing fits and 120 is returned.
double EstimateTempoBpm(double passSeconds) {
    // Written as a negated comparison so that NaN is caught along with zero and negative lengths.
    if (!(passSeconds > 0) || !std::isfinite(passSeconds)) return 120;
    double best = 0;
    for (int bars = 1; bars <= 256; ++bars) {
        double bpm = 60.0 * 4 * bars / passSeconds;
        if (bpm < kMinTempoBpm || bpm >= kMaxTempoBpm) continue;
        if (best == 0 || std::abs(bpm - 120) < std::abs(best - 120)) best = bpm;
    }
    return best > 0 ? best : 120;
}

SongInfo ReadSongInfo(const std::string& folder, const std::vector<std::string>& layerFiles,
                      double passSeconds) {
    SongInfo info;
    info.tempoBpm = EstimateTempoBpm(passSeconds);
    // instruments runs parallel to layerFiles; the replacement by index at the end depends on
    // that.
    for (const std::string& file : layerFiles) info.instruments.push_back(FileStem(file));

    std::string path = (std::filesystem::path(folder) / kSongMetadataFile).string();
    std::error_code ec;
    // Metadata is optional, so its absence is not worth a warning.
    if (!std::filesystem::exists(path, ec)) return info;
    platform::FileRead read = platform::ReadFileCapped(path, kMaxMetadataBytes);
    nlohmann::json doc;
    std::string error;
    if (!read.ok) error = read.error;
    if (read.ok && !platform::ParseUntrustedJson(read.bytes, {kMaxMetadataBytes, 8}, doc, error))
        read.ok = false;
    if (!read.ok || !doc.is_object()) {
        Log::Warning("The song's metadata " + path + " is unusable (" +
                     (error.empty() ? "not an object" : error) + "); the layers go by their file names");
        return info;
    }
    auto tempo = doc.find("tempoBpm");
    if (tempo != doc.end() && tempo->is_number()) {
        double bpm = tempo->get<double>();
        // A tempo outside this range is ignored and the estimate stays, with tempoFromMetadata
        // left unset.
        if (bpm >= 20 && bpm <= 400) {
            info.tempoBpm = bpm;
            info.tempoFromMetadata = true;
        }
    }
    auto layers = doc.find("layers");
    if (layers == doc.end() || !layers->is_array()) return info;
    for (const auto& layer : *layers) {
        auto file = platform::ReadStringMember(layer, "file");
        auto instrument = platform::ReadStringMember(layer, "instrument");
        if (!file || !instrument || instrument->empty()) continue;
        // Compares bare file names, so entries for files that are not loaded change nothing, and a
        // later entry for the same file replaces an earlier one.
        for (size_t i = 0; i < layerFiles.size(); ++i)
            if (std::filesystem::path(layerFiles[i]).filename() == *file)
                info.instruments[i] = ShortName(*instrument);
    }
    return info;
}
