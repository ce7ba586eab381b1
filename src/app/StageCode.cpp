/*
 * Converts a stage to a short text code and back. Both directions form the same payload, the song
 * followed by one base-36 digit per position, and run it through one check function. Reading tests
 * the form, then the check, then repeated cats, and each failure returns a fresh result that
 * carries only an error.
 */
#include "app/StageCode.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kPrefix = "CAT-";
// A character's index here is its value in both directions, so a new order would change what
// existing codes mean.
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 36;
constexpr size_t kMaxPositions = 32;

int DigitValue(char c) {
    auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = kDigits.find(lower);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Luhn mod N: every second value from the right doubled and folded back into the base.
char CheckCharacter(std::string_view payload) {
    int sum = 0;
    // The check character would stand undoubled at the right end, so the payload's last character
    // starts doubled.
    bool doubled = true;
    for (auto it = payload.rbegin(); it != payload.rend(); ++it) {
        int value = DigitValue(*it);
        if (doubled) {
            value *= 2;
            // Adds the two base-36 digits of the doubled value: 'k' is 20, doubled 40, folded to 1
            // + 4 = 5.
            value = value / kBase + value % kBase;
        }
        sum += value;
        doubled = !doubled;
    }
    // The outer remainder turns 36 into 0 when the sum is a multiple of 36; without it the index
    // would run past the digits.
    return kDigits[static_cast<size_t>((kBase - sum % kBase) % kBase)];
}

StageCodeRead Refuse(std::string error) {
    StageCodeRead read;
    read.error = std::move(error);
    return read;
}

}  // namespace

std::string EncodeStageCode(const StageCode& code) {
    // Song "1" with cats -1, 10, 2 gives the payload "10b3". Its sum from the right is 6 + 11 + 0
    // + 1 = 18, so the check is 'i' and the code "CAT-1-0b3i".
    std::string payload = code.song;
    for (int cat : code.cats) payload += cat < 0 ? '0' : kDigits[static_cast<size_t>(cat + 1)];
    std::string positions = payload.substr(code.song.size());
    return std::string(kPrefix) + code.song + "-" + positions + CheckCharacter(payload);
}

StageCodeRead DecodeStageCode(std::string_view text) {
    // Codes pasted from a chat often come with spaces or a line break around them.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const std::string notACode = "That is not a stage code";
    if (text.size() < kPrefix.size() ||
        !std::equal(kPrefix.begin(), kPrefix.end(), text.begin(),
                    [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
        return Refuse(notACode);
    text.remove_prefix(kPrefix.size());
    size_t dash = text.find('-');
    // A dash at index 1 means a song of exactly one character, and also that text[0] exists.
    if (dash != 1 || DigitValue(text[0]) < 0) return Refuse(notACode);
    std::string_view positions = text.substr(dash + 1);
    if (positions.size() < 2 || positions.size() > kMaxPositions + 1) return Refuse(notACode);
    std::string payload(1, static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))));
    for (char c : positions) {
        if (DigitValue(c) < 0) return Refuse(notACode);
        payload += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    char check = payload.back();
    payload.pop_back();
    if (CheckCharacter(payload) != check) return Refuse("That code has a mistake in it (its check fails)");

    StageCodeRead read;
    read.code.song = payload.substr(0, 1);
    for (size_t j = 1; j < payload.size(); ++j) {
        int cat = DigitValue(payload[j]) - 1;
        // Empty positions are -1 and may repeat; only real cats must differ.
        if (cat >= 0 && std::count(read.code.cats.begin(), read.code.cats.end(), cat) > 0)
            return Refuse("That code puts one cat in two places");
        read.code.cats.push_back(cat);
    }
    read.ok = true;
    return read;
}
