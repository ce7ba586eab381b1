// The program in a real window under a virtual X display, played with real mouse events from xdotool: a cat
// dragged onto the stage is heard in the recording of the mix.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/ClipLoader.h"
#include "stage/StageFixture.h"
#include "support/RunProgram.h"
#include "support/VirtualDisplay.h"

namespace {

std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

double Rms(const float* samples, std::int64_t count) {
    double sum = 0;
    for (std::int64_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

class StageWindowTest : public testing_support::StageFixture {};

TEST_F(StageWindowTest, ACatDraggedWithTheMouseIsHeardInTheRecording) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || Shell("command -v xdotool").empty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    // On a 600 x 1067 screen the window opens at 540 x 960 (the largest 9:16 size within 90% of the height),
    // the size this fixture lays the stage out for.
    platform::Vec2 from = PaletteAt(0);
    platform::Vec2 to = PositionAt(2);

    testing_support::VirtualDisplay xserver(600, 1067, dataDir.File("xvfb.log"));
    ASSERT_TRUE(xserver.Ok()) << "the X server did not start";
    std::string env = "DISPLAY=" + xserver.Name();

    std::string wav = dataDir.File("mix.wav");
    std::string shot = dataDir.File("window.png");
    std::string script = dataDir.File("shot.txt");
    {
        FILE* f = std::fopen(script.c_str(), "w");
        std::fputs("2 screenshot ", f);
        std::fputs(shot.c_str(), f);
        std::fputs("\n", f);
        std::fclose(f);
    }
    std::string appLog = dataDir.File("app.log");
    // No sound device: the program falls back to the off-line output, pulled once a frame, so the recording
    // has no gaps however slow the build. Leak checks belong to the headless tests: the X and D-Bus client
    // libraries keep allocations until exit.
    testing_support::ChildProcess app(
        {CATSTAGE_BINARY, "--config", testing_support::StageOnlyConfigPath(), "--record", wav, "--script",
         script, "--data-dir", dataDir.File("data")},
        appLog, {env, "SDL_AUDIODRIVER=no-such-driver", "ASAN_OPTIONS=detect_leaks=0"});
    std::string window = Shell(env + " timeout 15 xdotool search --sync --name 'Cat Stage' | head -1");
    ASSERT_FALSE(window.empty()) << "no window appeared";
    window.erase(window.find_last_not_of("\n") + 1);

    // Start the gesture only once frames flow (the screenshot at 2 s of game time exists): the first frames
    // rasterise every picture and are slow in a sanitizer build, and a whole gesture inside one frame has no
    // frame in which the pointer hovers a position.
    for (int i = 0; i < 600 && !std::filesystem::exists(shot); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(shot)) << Shell("cat '" + appLog + "'");

    auto point = [](platform::Vec2 p) {
        return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
    };
    std::string moves =
        env + " xdotool mousemove --window " + window + " " + point(from) + " sleep 0.3 mousedown 1";
    for (int step = 1; step <= 5; ++step)
        moves += " sleep 0.25 mousemove --window " + window + " " + point(from + (to - from) * (step / 5.0f));
    // Hover is found by the per-frame step, so the pointer rests over the position for some frames (slow ones
    // in a sanitizer build) before the release.
    moves += " sleep 1 mouseup 1";
    ASSERT_EQ(std::system(moves.c_str()), 0);

    // Let the song play a few seconds past the drop, then close the program as a desktop would (SIGTERM
    // reaches it as a quit request, so the recording is finished properly).
    std::string output;
    for (int i = 0; i < 300 && output.find("Imagem colocada em") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        output = Shell("cat '" + appLog + "'");
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));
    int status = app.Stop(SIGTERM, 10);
    ASSERT_FALSE(app.Forced()) << "the program did not quit when asked";
    output = Shell("cat '" + appLog + "'");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_NE(output.find("[info] Imagem colocada em: Position 3"), std::string::npos) << output;

    // At the end, well after the drop and its effect sounds, the first layer of the song plays at full volume
    // and nothing else does.
    auto mix = platform::LoadClip(wav);
    auto layer = platform::LoadClip(std::string(CATSTAGE_ASSET_DIR) + "/song/01_kick.wav");
    ASSERT_TRUE(mix && layer);
    std::int64_t total = mix->FrameCount() * 2;
    std::int64_t twoSeconds = 2 * platform::kMixRate * 2;  // floats of stereo
    ASSERT_GT(total, 2 * twoSeconds) << "the recording is too short";
    const std::vector<float> mixed = mix->ToFloats();
    double heard = Rms(mixed.data() + total - twoSeconds, twoSeconds);
    double expected = Rms(layer->ToFloats().data(), layer->FrameCount() * 2);
    EXPECT_NEAR(heard / expected, 1.0, 0.2) << "heard " << heard << ", layer " << expected;
}

}  // namespace
