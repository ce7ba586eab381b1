// The program in a real window under a virtual X display, played with real mouse events from xdotool: a cat
// dragged onto the stage is heard in the recording of the mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/ClipLoader.h"
#include "stage/StageFixture.h"

namespace {

// A child process we started, ended (by its id) when this goes out of scope.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          const std::string& logPath) {
        pid_ = fork();
        if (pid_ == 0) {
            FILE* out = std::fopen(logPath.c_str(), "w");
            if (out) {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            for (const auto& entry : extraEnv) putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the process to end by itself; false when it is still running after `seconds`.
    bool WaitExit(double seconds, int& status) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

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
    // The window opens at 540 x 960, the size this fixture lays the stage out for.
    platform::Vec2 from = PaletteAt(0);
    platform::Vec2 to = PositionAt(2);

    std::string display = ":" + std::to_string(70 + getpid() % 100);
    Child xserver({"/usr/bin/Xvfb", display, "-screen", "0", "800x1100x24", "-nolisten", "tcp"}, {},
                  dataDir.File("xvfb.log"));
    std::string env = "DISPLAY=" + display;
    std::string waitForServer = "for i in $(seq 50); do " + env +
                                " xdotool getmouselocation >/dev/null 2>&1 && exit 0; "
                                "sleep 0.1; done; exit 1";
    ASSERT_EQ(std::system(waitForServer.c_str()), 0) << "the X server did not start";

    std::string wav = dataDir.File("mix.wav");
    std::string shot = dataDir.File("window.png");
    std::string script = dataDir.File("shot.txt");
    {
        FILE* f = std::fopen(script.c_str(), "w");
        std::fputs("6 screenshot ", f);
        std::fputs(shot.c_str(), f);
        std::fputs("\n", f);
        std::fclose(f);
    }
    std::string appLog = dataDir.File("app.log");
    Child app({CATSTAGE_BINARY, "--seconds", "8", "--record", wav, "--script", script},
              {env, "SDL_AUDIODRIVER=dummy"}, appLog);
    std::string window = Shell(env + " timeout 15 xdotool search --sync --name 'Cat Stage' | head -1");
    ASSERT_FALSE(window.empty()) << "no window appeared";
    window.erase(window.find_last_not_of("\n") + 1);

    auto point = [](platform::Vec2 p) {
        return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
    };
    std::string moves =
        env + " xdotool mousemove --window " + window + " " + point(from) + " sleep 0.3 mousedown 1";
    for (int step = 1; step <= 5; ++step)
        moves += " sleep 0.1 mousemove --window " + window + " " + point(from + (to - from) * (step / 5.0f));
    moves += " sleep 0.4 mouseup 1";
    ASSERT_EQ(std::system(moves.c_str()), 0);

    int status = 0;
    ASSERT_TRUE(app.WaitExit(30, status)) << "the program did not stop after --seconds 8";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string output = Shell("cat '" + appLog + "'");
    EXPECT_NE(output.find("[info] Imagem colocada em: Position 3"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(shot)) << output;

    // Silence until the drop, then the first layer of the song.
    auto mix = platform::LoadClip(wav);
    auto layer = platform::LoadClip(std::string(CATSTAGE_ASSET_DIR) + "/song/01_kick.wav");
    ASSERT_TRUE(mix && layer);
    const float* samples = mix->Samples();
    std::int64_t total = mix->FrameCount() * 2;
    std::int64_t firstSound = 0;
    while (firstSound < total && std::fabs(samples[firstSound]) < 1e-4f) ++firstSound;
    ASSERT_LT(firstSound, total) << "the recording is silent";
    EXPECT_GT(firstSound, 2 * platform::kMixRate) << "nothing plays before the drop";
    std::int64_t window2s = 2 * platform::kMixRate * 2;
    ASSERT_LT(firstSound + window2s, total);
    double heard = Rms(samples + firstSound, window2s);
    double expected = Rms(layer->Samples(), window2s);
    EXPECT_NEAR(heard / expected, 1.0, 0.25) << "heard " << heard << ", layer " << expected;
}

}  // namespace
