// What the stage shows and moves by for a song: its tempo and the instrument of each layer. The built-in song
// carries both in "song.json" beside its layers; a --tracks folder may carry the same file. Without one,
// the layers are named after their files and the tempo is estimated from the length of one pass.
#pragma once

#include <string>
#include <vector>

struct SongInfo {
    double tempoBpm = 120;
    bool tempoFromMetadata = false;
    std::vector<std::string> instruments;  // one per layer file, in the order given
};

inline constexpr const char* kSongMetadataFile = "song.json";

// A tempo between 80 and 160 BPM at which the pass holds a whole number of bars of four beats; 120 when
// no such tempo exists (or the pass has no length).
double EstimateTempoBpm(double passSeconds);

// Reads "<folder>/song.json" when it is there ({"tempoBpm": N, "layers": [{"file": F, "instrument": I}]});
// a layer the file does not name, or a file that cannot be read, falls back to the layer's file name.
SongInfo ReadSongInfo(const std::string& folder, const std::vector<std::string>& layerFiles,
                      double passSeconds);
