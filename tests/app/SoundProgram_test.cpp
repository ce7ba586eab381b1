// The real program, headless, with silent song layers so only the sound service is heard: picking a cat up,
// dropping it and sending it home make no sound, the reset control clicks, sample for sample, and after a
// tap on the sound toggle nothing is heard at all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/SongSetup.h"
#include "app/SoundSetup.h"
#include "stage/StageFixture.h"
#include "support/AudioTestSupport.h"
#include "support/RunProgram.h"

namespace {

using platform::Vec2;
using testing_support::QuotedPath;
using testing_support::ReadWav;
using testing_support::RunProgram;
using testing_support::WavData;

std::string At(double seconds, const char* verb, Vec2 point) {
    std::ostringstream line;
    line << seconds << " " << verb << " " << point.x << " " << point.y << "\n";
    return line.str();
}

// First frame at or after `from` whose left sample is not zero, or -1.
std::int64_t FirstSound(const WavData& wav, std::int64_t from) {
    for (std::int64_t f = std::max<std::int64_t>(from, 0); f < wav.Frames(); ++f)
        if (wav.At(f) != 0.0f) return f;
    return -1;
}

class SoundProgramTest : public testing_support::StageFixture {
  protected:
    AppOptions Options() override {
        layers = dataDir.File("layers");
        std::filesystem::create_directory(layers);
        // Two cats' layers of silence, two seconds a pass.
        for (const char* name : {"a.wav", "b.wav"})
            testing_support::WriteWav(layers + "/" + name, std::vector<float>(2 * 2 * 48000, 0.0f));
        AppOptions options = StageFixture::Options();
        options.tracksDir = layers;
        return options;
    }

    // The same scene in this process gives the screen points the program's pointer will use.
    void SetUp() override {
        StageFixture::SetUp();
        for (int i = 0; i < 2; ++i) {
            palette[i] = PaletteAt(i);
            position[i] = PositionAt(i);
        }
        ASSERT_TRUE(SoundToggleCenter(*engine, soundToggle));
        ASSERT_TRUE(ResetControlCenter(*engine, reset));
    }

    std::string layers;
    Vec2 palette[2];
    Vec2 position[2];
    Vec2 soundToggle;
    Vec2 reset;
};

TEST_F(SoundProgramTest, TheStageIsSilentTheResetControlClicksAndNothingIsHeardAfterMute) {
    const double clickSeconds = 3.05;
    const double muteSeconds = 4.1;
    std::string script;
    script += At(1.0, "down", palette[0]);  // picks the cat up
    script += At(1.5, "move", position[0]);
    script += At(2.0, "up", position[0]);
    script += At(2.5, "down", position[0]);  // and sends it home
    script += At(2.55, "up", position[0]);
    script += At(3.0, "down", reset);
    script += At(clickSeconds, "up", reset);
    script += At(4.0, "down", soundToggle);
    script += At(muteSeconds, "up", soundToggle);
    script += At(5.0, "down", palette[1]);
    script += At(5.5, "move", position[1]);
    script += At(6.0, "up", position[1]);
    script += At(6.5, "down", reset);
    script += At(6.55, "up", reset);
    std::ofstream(dataDir.File("script.txt")) << script;

    const std::string out = dataDir.File("out.wav");
    auto result =
        RunProgram("--headless" + testing_support::StageOnlyConfigArgument() + " --seconds 7.5 --tracks " +
                   QuotedPath(layers) + " --script " + QuotedPath(dataDir.File("script.txt")) + " --record " +
                   QuotedPath(out) + " --data-dir " + QuotedPath(dataDir.File("data")));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Imagem colocada em: Position 1"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("CAT0_Idle instanciado em: Position 1"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Imagem colocada em: Position 2"), std::string::npos)
        << "the second cat is placed while muted\n"
        << result.output;

    WavData wav = ReadWav(out);
    ASSERT_GT(wav.Frames(), 7 * 48000);
    auto frameAt = [](double seconds) { return static_cast<std::int64_t>(seconds * 48000); };

    // Silent until the reset control's click, which stands alone in the mix at its own volume.
    platform::ClipPtr click = LoadEffectClip("click");
    ASSERT_TRUE(click);
    std::int64_t leadingZeros = 0;
    while (leadingZeros < click->FrameCount() && click->SampleAt(leadingZeros, 0) == 0.0f) ++leadingZeros;
    std::int64_t heard = FirstSound(wav, 0);
    ASSERT_GE(heard, 0) << "nothing was heard";
    std::int64_t clickStart = heard - leadingZeros;
    EXPECT_NEAR(static_cast<double>(clickStart) / 48000, clickSeconds, 0.05)
        << "first heard at " << static_cast<double>(heard) / 48000 << " s";
    const float clickVolume = 0.5f;  // its own volume in the sound service
    for (std::int64_t f = 0; f < click->FrameCount(); ++f)
        ASSERT_NEAR(wav.At(clickStart + f), clickVolume * click->SampleAt(f, 0), 1e-6f)
            << "frame " << f << " of the click";
    EXPECT_EQ(FirstSound(wav, clickStart + click->FrameCount()), FirstSound(wav, frameAt(4.0)))
        << "nothing between the click and the sound toggle";

    // The master volume glides to zero over a few milliseconds; from then on, every sample is silence,
    // the second cat's placement and the second reset's click included.
    std::int64_t afterMute = FirstSound(wav, frameAt(muteSeconds + 0.05));
    EXPECT_EQ(afterMute, -1) << "heard at " << static_cast<double>(afterMute) / 48000 << " s";
}

}  // namespace
