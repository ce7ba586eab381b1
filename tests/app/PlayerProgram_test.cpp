// The real program as a player meets it: the whole stage filled, cats coming and going and the buttons
// clicking, never reaches full scale, and Ctrl+Q quits cleanly with the recording closed and no toggle kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/SoundSetup.h"
#include "platform/services/Preferences.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "stage/StageFixture.h"
#include "support/AudioTestSupport.h"
#include "support/RunProgram.h"

namespace {

using platform::Vec2;
using testing_support::QuotedPath;
using testing_support::RunProgram;

class PlayerProgramTest : public testing_support::StageFixture {
  protected:
    static std::string Tap(double seconds, Vec2 p) {
        std::ostringstream line;
        line << seconds << " down " << p.x << " " << p.y << "\n"
             << seconds + 0.05 << " up " << p.x << " " << p.y << "\n";
        return line.str();
    }
};

TEST_F(PlayerProgramTest, FullStageWithItsButtonsStaysUnderFullScaleAndCtrlQQuitsCleanly) {
    std::string script =
        "1.0 drag 0 0\n1.5 drag 1 1\n2.0 drag 2 2\n2.5 drag 3 3\n3.0 key 5\n"
        // Every position filled; cats leave and come back.
        "3.5 tap 0\n3.75 drag 0 0\n4.5 tap 1\n4.75 drag 1 1\n5.5 tap 2\n5.75 drag 2 2\n6.5 tap 3\n6.75 drag "
        "3 3\n";
    script += Tap(7.5, CenterOf("Palette Right"));
    script += Tap(7.7, CenterOf("Palette Left"));
    script += Tap(8.0, CenterOf(kMusicToggleName));
    script += Tap(8.2, CenterOf(kMusicToggleName));
    script += "8.6 reset\n9.0 key ctrl+q\n";
    std::ofstream(dataDir.File("script.txt")) << script;
    // The stage alone: no consent form or ad comes over it.
    std::ofstream(dataDir.File("config.json")) << R"({"scene": {"disableAllAds": true}})";

    const std::string out = dataDir.File("full.wav");
    const std::string data = dataDir.File("data");
    auto result =
        RunProgram("--headless --seconds 20 --log-level debug --script " +
                   QuotedPath(dataDir.File("script.txt")) + " --record " + QuotedPath(out) + " --data-dir " +
                   QuotedPath(data) + " --config " + QuotedPath(dataDir.File("config.json")));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (int j = 1; j <= 5; ++j)
        EXPECT_NE(result.output.find("Imagem colocada em: Position " + std::to_string(j)), std::string::npos)
            << result.output;

    auto wav = testing_support::ReadWav(out);
    ASSERT_EQ(wav.channels, 2);
    // Quit at 9 s, not at the 20 s limit: the recording was closed with the last block played.
    EXPECT_NEAR(static_cast<double>(wav.Frames()) / 48000, 9.0, 0.1);
    int atFullScale = 0;
    float peak = 0;
    for (float s : wav.samples) {
        peak = std::max(peak, std::abs(s));
        if (std::abs(s) >= 0.999f) ++atFullScale;
    }
    std::printf("full stage with its buttons: peak %.2f dBFS, %d samples at |x| >= 0.999\n",
                20 * std::log10(peak), atFullScale);
    EXPECT_EQ(atFullScale, 0);
    EXPECT_LE(peak, platform::Limiter::kCeiling * 1.0001f);

    platform::Preferences kept(std::filesystem::path(data) / "preferences.json");
    EXPECT_FALSE(kept.HasKey("stageSongOn")) << "the toggles are not kept";
    EXPECT_FALSE(kept.HasKey("stageSoundOn"));
}

}  // namespace
