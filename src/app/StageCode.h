// A stage written as a short code a player can pass on: "CAT-<song>-<one character per position><check>".
// The song is "1" or "2" for the built-in songs and "u" for a song of the player's own loops; a position's
// character is '0' when no cat stands there, otherwise the cat's palette index + 1 in base 36 ('1'..'9',
// 'a'..'z'). The last character is a Luhn mod 36 check over the song and the positions, so one mistyped
// character or two neighbours swapped are caught. Letters are read in either case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxCodeCats = 35;  // palette indexes a position character can name

struct StageCode {
    std::string song;       // "1", "2", "u"
    std::vector<int> cats;  // cats[j]: the palette index on position j, or -1
};

// "CAT-1-0b30c7" for song "1" with cat 10 on position 1 and cat 2 on position 3. The song must be one
// character of [0-9a-z] and every index below kMaxCodeCats.
std::string EncodeStageCode(const StageCode& code);

struct StageCodeRead {
    bool ok = false;
    StageCode code;
    std::string error;  // for the player: "That is not a stage code", "That code has a mistake in it"...
};

// Reads the form and the check; whether the song, the cats and the positions exist is the caller's to say.
StageCodeRead DecodeStageCode(std::string_view text);
