// A real window on a virtual display shows exactly the frame the game drew, read back from the X server:
// as it opens, in full screen (the window's pixels are made again at the new size) and back in a window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/EngineFixture.h"
#include "support/Pictures.h"
#include "support/RunProgram.h"
#include "support/ScreenGrab.h"
#include "support/VirtualDisplay.h"

namespace {

using testing_support::QuotedPath;

// The game window's client area on the screen, from xdotool.
bool WindowArea(const std::string& display, int& x, int& y, int& width, int& height) {
    std::string command =
        "DISPLAY='" + display +
        "' xdotool search --onlyvisible --name '^Cat Stage$' getwindowgeometry --shell 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    x = y = width = height = -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
        if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
    }
    return x >= 0 && y >= 0 && width > 0 && height > 0;
}

// Waits for the game's screenshot `path` to be written whole.
bool WaitForFile(const std::string& path, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::uintmax_t last = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::error_code error;
        std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size > 0 && size == last) return true;
        last = error ? 0 : size;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return false;
}

// The game's screenshot against the window's area of the screen as the X server shows it: not one pixel may
// differ.
void ExpectScreenShows(const std::string& display, const testing_support::TempDir& dir,
                       const std::string& shot, const std::string& moment) {
    SCOPED_TRACE(moment);
    ASSERT_TRUE(WaitForFile(shot, 30)) << "no screenshot " << shot;
    // The screenshot is saved in the frame it was drawn in; the frame is shown by the end of that frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto drawn = testing_support::LoadPicture(shot);
    ASSERT_TRUE(drawn);
    // The window manager may report the window's new place and size a moment after it was drawn there.
    int x = 0, y = 0, width = 0, height = 0;
    for (int tries = 0; tries < 50; ++tries) {
        if (WindowArea(display, x, y, width, height) && width == drawn->w && height == drawn->h) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(drawn->w, width) << "the frame is drawn at the window's size";
    ASSERT_EQ(drawn->h, height);
    platform::DecodedImage screen;
    std::string error;
    ASSERT_TRUE(testing_support::GrabScreen(display, dir.File("screen.xwd"), screen, error)) << error;
    // The place xdotool gives may be off by the window manager's decorations: the window is where its
    // frame's middle row and column meet the screen's, near that place.
    auto pixelsMatch = [&](int atX, int atY, int row, int column) {
        const auto* a = static_cast<const std::uint8_t*>(drawn->pixels) + row * drawn->pitch + column * 4;
        const auto* b =
            &screen.rgba[(static_cast<size_t>(atY + row) * screen.widthPixels + (atX + column)) * 4];
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    auto lineMatches = [&](int atX, int atY) {
        if (atX < 0 || atY < 0 || atX + width > screen.widthPixels || atY + height > screen.heightPixels)
            return false;
        for (int column = 0; column < width; ++column)
            if (!pixelsMatch(atX, atY, height / 2, column)) return false;
        for (int row = 0; row < height; ++row)
            if (!pixelsMatch(atX, atY, row, width / 2)) return false;
        return true;
    };
    bool placed = false;
    for (int dy = -48; dy <= 48 && !placed; ++dy)
        for (int dx = -48; dx <= 48 && !placed; ++dx)
            if (lineMatches(x + dx, y + dy)) x += dx, y += dy, placed = true;
    ASSERT_LE(x + width, screen.widthPixels);
    ASSERT_LE(y + height, screen.heightPixels);
    int differing = 0, firstX = -1, firstY = -1;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const auto* a = static_cast<const std::uint8_t*>(drawn->pixels) + row * drawn->pitch + column * 4;
            const auto* b =
                &screen.rgba[(static_cast<size_t>(y + row) * screen.widthPixels + (x + column)) * 4];
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
                if (differing++ == 0) firstX = column, firstY = row;
            }
        }
    EXPECT_EQ(differing, 0) << "pixels shown differ from those drawn, the first at " << firstX << ", "
                            << firstY << " of the " << width << " x " << height << " window at " << x << ", "
                            << y;
}

TEST(WindowPixelsTest, TheScreenShowsTheFrameAsDrawnInAWindowInFullScreenAndBack) {
    testing_support::TempDir dir;
    testing_support::VirtualDisplay display(1366, 768, dir.File("xvfb.log"));
    if (!display.Ok()) GTEST_SKIP() << "needs Xvfb";
    testing_support::WindowManager manager(display.Name(), dir.File("openbox.log"));
    if (!manager.Ok()) GTEST_SKIP() << "needs openbox";
    if (!testing_support::HasScreenGrabber() || std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xwd and xdotool";
    // A fresh data folder: the consent form comes up over the stage and waits, and nothing behind it moves.
    const std::string first = dir.File("window.png"), full = dir.File("full.png"),
                      back = dir.File("back.png");
    std::ofstream(dir.File("run.txt")) << "5 screenshot " << first << "\n6 key f11\n8.5 screenshot " << full
                                       << "\n10 key f11\n12.5 screenshot " << back << "\n14 quit\n";
    testing_support::ChildProcess game(
        {CATSTAGE_BINARY, "--seconds", "40", "--data-dir", dir.File("data"), "--script", dir.File("run.txt")},
        dir.File("game.log"),
        {"DISPLAY=" + display.Name(), "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
    ExpectScreenShows(display.Name(), dir, first, "the window as it opens");
    ExpectScreenShows(display.Name(), dir, full, "full screen");
    ExpectScreenShows(display.Name(), dir, back, "back in a window");
    EXPECT_GE(game.WaitExit(30), 0);
}

}  // namespace
