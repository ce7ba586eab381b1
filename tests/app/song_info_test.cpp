// The song's tempo and instrument names: from "song.json" beside the layers when it is there and sound,
// otherwise the file names and a tempo that fits the pass.
#include <gtest/gtest.h>

#include <fstream>

#include "app/SongInfo.h"
#include "support/EngineFixture.h"

namespace {

TEST(SongInfoTest, TempoEstimateFitsWholeBarsNearestTo120) {
    struct Case {
        double passSeconds, bpm;
    } cases[] = {{16, 120}, {10, 120}, {12.5, 115.2}, {11, 240.0 / 2.2}, {1, 120}, {0, 120}, {-1, 120}};
    for (const Case& c : cases) EXPECT_NEAR(EstimateTempoBpm(c.passSeconds), c.bpm, 1e-9) << c.passSeconds;
}

TEST(SongInfoTest, MetadataNamesTheLayersItKnowsAndTheRestKeepTheirFileNames) {
    testing_support::TempDir dir;
    std::ofstream(dir.File("song.json")) << R"({"tempoBpm": 98, "layers": [
        {"file": "b.wav", "instrument": "Bass"}, {"file": "x.wav", "instrument": "Other"},
        {"file": 3, "instrument": "Bad"}, {"file": "a.wav", "instrument": ""}]})";
    // The result follows the order of the files passed in, not that of the metadata. The empty
    // instrument leaves "a" in place, and the entry with a number for a file does not spoil the
    // others.
    SongInfo info = ReadSongInfo(dir.Path().string(), {dir.File("a.wav"), dir.File("b.wav")}, 16);
    EXPECT_EQ(info.tempoBpm, 98);
    EXPECT_TRUE(info.tempoFromMetadata);
    EXPECT_EQ(info.instruments, (std::vector<std::string>{"a", "Bass"}));
}

TEST(SongInfoTest, BrokenOrMissingMetadataFallsBack) {
    testing_support::TempDir dir;
    SongInfo none = ReadSongInfo(dir.Path().string(), {dir.File("01_kick.wav")}, 12.5);
    EXPECT_EQ(none.instruments, std::vector<std::string>{"01_kick"});
    EXPECT_NEAR(none.tempoBpm, 115.2, 1e-9);
    EXPECT_FALSE(none.tempoFromMetadata);
    // Four ways to be unsound: not JSON, not an object, a tempo out of range and a tempo that is
    // no number.
    for (const char* text : {"{not json", "[1, 2]", R"({"tempoBpm": 1e9})", R"({"tempoBpm": "fast"})"}) {
        std::ofstream(dir.File("song.json"), std::ios::trunc) << text;
        SongInfo info = ReadSongInfo(dir.Path().string(), {dir.File("01_kick.wav")}, 16);
        EXPECT_EQ(info.tempoBpm, 120) << text;
        EXPECT_FALSE(info.tempoFromMetadata) << text;
        EXPECT_EQ(info.instruments, std::vector<std::string>{"01_kick"}) << text;
    }
}

}  // namespace
