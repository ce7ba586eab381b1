// The shell in the real program, seen in its screenshots: the opening fade from black, the frame-rate and
// quality display of --show-fps, the debug panel's reset from a script, the offline toast, and the
// governor's halved resolution after a steady 20 fps.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "support/EngineFixture.h"
#include "support/RunProgram.h"

namespace {

using testing_support::RunProgram;

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Picture = std::unique_ptr<SDL_Surface, SurfaceFree>;

Picture LoadRgba(const std::string& path) {
    Picture loaded(IMG_Load(path.c_str()));
    if (!loaded) return nullptr;
    return Picture(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

struct Area {
    int x, y, w, h;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Mean colour over the area, each channel 0..255.
Rgb MeanColor(const SDL_Surface& picture, Area area) {
    Rgb sum;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            auto* p = static_cast<const Uint8*>(picture.pixels) + y * picture.pitch + x * 4;
            sum.r += p[0];
            sum.g += p[1];
            sum.b += p[2];
        }
    double n = static_cast<double>(area.w) * area.h;
    return {sum.r / n, sum.g / n, sum.b / n};
}

double MeanBrightness(const SDL_Surface& picture, Area area) {
    Rgb mean = MeanColor(picture, area);
    return (mean.r + mean.g + mean.b) / 3;
}

// Pixels in the area of the display's bright green rate digits.
int GreenPixels(const SDL_Surface& picture, Area area) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            auto* p = static_cast<const Uint8*>(picture.pixels) + y * picture.pitch + x * 4;
            if (p[1] > 180 && p[0] < p[1] - 40 && p[2] < p[1] - 40) ++count;
        }
    return count;
}

// Pixels of the toast's yellow letters.
int YellowPixels(const SDL_Surface& picture, Area area) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            auto* p = static_cast<const Uint8*>(picture.pixels) + y * picture.pitch + x * 4;
            if (p[0] > 200 && p[1] > 170 && p[2] < 150) ++count;
        }
    return count;
}

class ShellProgramTest : public ::testing::Test {
  protected:
    // Runs the program on the stage alone (no ads, no loading screen) and returns the picture it saved.
    Picture Run(const std::string& arguments, const std::string& pictureName) {
        std::string picture = dir.File(pictureName);
        auto result = RunProgram("--headless --data-dir '" + dir.File("data") + "'" +
                                 testing_support::StageOnlyConfigArgument() + " " + arguments +
                                 " --screenshot '" + picture + "'");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        Picture loaded = LoadRgba(picture);
        EXPECT_TRUE(loaded) << pictureName << ": " << result.output;
        return loaded;
    }
    testing_support::TempDir dir;
    const Area whole{0, 0, 540, 960};
    const Area display{0, 0, 160, 40};  // the top-left corner, where --show-fps puts its display
};

TEST_F(ShellProgramTest, FirstFramesShowTheFadeFromBlack) {
    Picture first = Run("--dt 0.02 --seconds 0.1", "first.png");
    Picture later = Run("--dt 0.02 --seconds 1.5", "later.png");
    ASSERT_TRUE(first && later);
    double opening = MeanBrightness(*first, whole);
    double open = MeanBrightness(*later, whole);
    EXPECT_GT(open, 40) << "the stage itself";
    EXPECT_LT(opening, open * 0.2) << "nearly black after 0.1 s of a 1 s fade";
}

TEST_F(ShellProgramTest, ShowFpsDrawsTheDisplayInTheCorner) {
    Picture plain = Run("--dt 0.05 --seconds 2", "plain.png");
    Picture shown = Run("--dt 0.05 --seconds 2 --show-fps", "shown.png");
    ASSERT_TRUE(plain && shown);
    EXPECT_EQ(GreenPixels(*plain, display), 0);
    EXPECT_GT(GreenPixels(*shown, display), 20) << "the rate's digits";
}

TEST_F(ShellProgramTest, ScriptOpensTheDebugPanelAndItsResetFadesTheSceneInAnew) {
    // F3 opens the panel; a tap on its reset button (at 150, 132 on the 540 x 960 screen) reloads the scene.
    std::string script = "2.0 key f3\n";
    script += "2.5 screenshot " + dir.File("panel.png") + "\n";
    script += "3.0 down 150 132\n3.05 up 150 132\n";
    script += "3.2 screenshot " + dir.File("reset.png") + "\n";
    std::ofstream(dir.File("script.txt")) << script;
    Picture end =
        Run("--dt 0.05 --seconds 5 --show-fps --script '" + dir.File("script.txt") + "'", "end.png");
    Picture panel = LoadRgba(dir.File("panel.png"));
    Picture reset = LoadRgba(dir.File("reset.png"));
    ASSERT_TRUE(end && panel && reset);
    const Area resetButton{165, 117, 85, 30};  // the right part of the button
    // The button is a bright red (about 217, 56, 77 under its white label); the bunting behind it is not.
    auto redOverBlue = [&](const SDL_Surface& picture) {
        Rgb mean = MeanColor(picture, resetButton);
        return mean.r - mean.b;
    };
    EXPECT_GT(redOverBlue(*panel), 80) << "the panel's reset button";
    EXPECT_LT(redOverBlue(*end), 50) << "the reloaded scene starts with the panel shut";
    EXPECT_LT(MeanBrightness(*reset, whole), MeanBrightness(*end, whole) * 0.4) << "fading in anew";
}

TEST_F(ShellProgramTest, OfflineTheMoreGamesButtonShowsTheToast) {
    // MORE GAMES sits at 85, 61 on the 540 x 960 screen; the toast lies across the stage floor.
    std::ofstream(dir.File("script.txt")) << "1.5 down 85 61\n1.55 up 85 61\n";
    const std::string tap = " --dt 0.05 --seconds 2.5 --script '" + dir.File("script.txt") + "'";
    Picture offline = Run("--network offline" + tap, "offline.png");
    Picture online = Run("--network lan" + tap, "online.png");
    ASSERT_TRUE(offline && online);
    const Area toast{65, 553, 410, 75};
    EXPECT_GT(YellowPixels(*offline, toast), 300) << "NO INTERNET AVAILABLE";
    EXPECT_LT(YellowPixels(*online, toast), 30);
}

// A steady 20 fps takes the governor to level 0 at 25 s, which halves the resolution the frame is drawn at;
// at 50 fps it stays at level 5 and the screen's own size.
TEST_F(ShellProgramTest, TwentyFpsSavesAPictureHalfTheSizeOfFiftyFps) {
    Picture slow = Run("--dt 0.05 --seconds 27", "slow.png");
    Picture fast = Run("--dt 0.02 --seconds 27", "fast.png");
    ASSERT_TRUE(slow && fast);
    EXPECT_EQ(fast->w, 540);
    EXPECT_EQ(fast->h, 960);
    EXPECT_EQ(slow->w, fast->w / 2);
    EXPECT_EQ(slow->h, fast->h / 2);
}

}  // namespace
