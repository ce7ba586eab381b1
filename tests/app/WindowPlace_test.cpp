// The window: the largest 9:16 size within 90% of the display's usable height, the place it was left in on
// the next run, F11 for full screen, and a sane place when the remembered one is off every display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/render/WindowFit.h"
#include "platform/services/Preferences.h"
#include "support/EngineFixture.h"
#include "support/RunProgram.h"
#include "support/VirtualDisplay.h"

namespace {

using platform::WindowRect;

TEST(WindowFitTest, LargestNineBySixteenWithinNinetyPercentOfTheUsableHeight) {
    platform::WindowShape shape;
    struct Case {
        WindowRect usable, expected;
    } cases[] = {
        // A 1366 x 768 screen, whole, and with a 28-point panel on top.
        {{0, 0, 1366, 768}, {489, 40, 387, 688}},
        {{0, 28, 1366, 740}, {498, 70, 369, 656}},
        {{0, 0, 1920, 1080}, {690, 60, 540, 960}},
        // A second display to the right, and a narrow portrait one where width is the limit.
        {{1920, 0, 2560, 1440}, {2835, 72, 729, 1296}},
        {{0, 0, 450, 2000}, {0, 600, 450, 800}},
        // Too small for the minimum: the minimum, centred.
        {{0, 0, 800, 600}, {220, -20, 360, 640}},
    };
    for (const Case& c : cases) {
        WindowRect fit = platform::FitWindow(c.usable, shape);
        EXPECT_EQ(fit, c.expected) << c.usable.width << "x" << c.usable.height << " gives " << fit.width
                                   << "x" << fit.height << " at " << fit.x << "," << fit.y;
        EXPECT_EQ(fit.width * 16, fit.height * 9);
    }
}

TEST(WindowFitTest, RememberedPlaceIsKeptOrBroughtBackOntoItsDisplay) {
    platform::WindowShape shape;
    std::vector<WindowRect> displays = {{0, 0, 1366, 768}, {1366, 0, 1920, 1080}};
    EXPECT_EQ(platform::PlaceRemembered({100, 50, 400, 700}, displays, shape),
              (WindowRect{100, 50, 400, 700}));
    EXPECT_EQ(platform::PlaceRemembered({1500, 100, 500, 900}, displays, shape),
              (WindowRect{1500, 100, 500, 900}))
        << "on the second display";
    EXPECT_EQ(platform::PlaceRemembered({1000, -96, 540, 960}, displays, shape),
              (WindowRect{826, 0, 540, 768}))
        << "taller than the display: shrunk and moved inside it";
    EXPECT_EQ(platform::PlaceRemembered({0, 0, 100, 100}, displays, shape), (WindowRect{0, 0, 360, 640}))
        << "never below the minimum";
    EXPECT_FALSE(platform::PlaceRemembered({5000, 5000, 400, 700}, displays, shape)) << "a display gone";
    EXPECT_FALSE(platform::PlaceRemembered({0, 0, 0, 700}, displays, shape));
    EXPECT_FALSE(platform::PlaceRemembered({0, 0, 1 << 30, 700}, displays, shape));
}

// The real program in a window on a virtual 1366 x 768 screen.
TEST(WindowPlaceTest, OpensToFitA1366x768ScreenAndComesBackWhereItWasLeft) {
    testing_support::TempDir dir;
    testing_support::VirtualDisplay display(1366, 768, dir.File("xvfb.log"));
    if (!display.Ok()) GTEST_SKIP() << "needs Xvfb";
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the X client libraries keep allocations until exit
    std::string data = dir.File("data");
    std::string shot = dir.File("window.png");
    std::ofstream(dir.File("run.txt")) << "1 screenshot " << shot << "\n1.5 key f11\n2.5 screenshot "
                                       << dir.File("full.png") << "\n3 key f11\n4 quit\n";
    auto run = [&] {
        return testing_support::RunProgram("--seconds 20 --data-dir '" + data + "' --script '" +
                                           dir.File("run.txt") + "'" +
                                           testing_support::StageOnlyConfigArgument());
    };
    auto first = run();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("Window: 387 x 688 at (489, 40) in a usable area of 1366 x 768 at (0, 0)"),
              std::string::npos)
        << first.output;
    platform::Preferences prefs(std::filesystem::path(data) / "preferences.json");
    EXPECT_EQ(prefs.GetInt("window.width"), 387);
    EXPECT_EQ(prefs.GetInt("window.height"), 688);
    EXPECT_EQ(prefs.GetInt("window.fullscreen", -1), 0) << "F11 twice: back in the window";
    ASSERT_TRUE(std::filesystem::exists(shot));
    std::printf("window screenshot: %s\n", shot.c_str());

    // The player moves and resizes it; the next run opens there.
    ASSERT_TRUE(prefs.SetInt("window.x", 30) && prefs.SetInt("window.y", 20) &&
                prefs.SetInt("window.width", 400) && prefs.SetInt("window.height", 720));
    auto second = run();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("Window: 400 x 720 at (30, 20), as it was left"), std::string::npos)
        << second.output;
}

// Under a window manager the window's own area opens where it was left, inside the frame's decorations: ten
// restarts, some of them through full screen and back, leave it in place. A remembered size below the minimum
// is named as it is raised.
TEST(WindowPlaceTest, UnderAWindowManagerTenRestartsLeaveTheWindowWhereItWas) {
    testing_support::TempDir dir;
    testing_support::VirtualDisplay display(1366, 768, dir.File("xvfb.log"));
    if (!display.Ok()) GTEST_SKIP() << "needs Xvfb";
    testing_support::WindowManager manager(display.Name(), dir.File("openbox.log"));
    if (!manager.Ok()) GTEST_SKIP() << "needs openbox";
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::string data = dir.File("data");
    std::ofstream(dir.File("run.txt")) << "0.5 quit\n";
    // Full screen and back: the frame goes and comes back, and the window's area returns to its place.
    std::ofstream(dir.File("full.txt")) << "0.5 key f11\n1.5 key f11\n2.5 quit\n";
    auto run = [&](const char* script = "run.txt") {
        return testing_support::RunProgram("--seconds 20 --data-dir '" + data + "' --script '" +
                                           dir.File(script) + "'" +
                                           testing_support::StageOnlyConfigArgument());
    };
    const std::filesystem::path prefsFile = std::filesystem::path(data) / "preferences.json";
    auto place = [&] {
        platform::Preferences read(prefsFile);
        return WindowRect{read.GetInt("window.x"), read.GetInt("window.y"), read.GetInt("window.width"),
                          read.GetInt("window.height")};
    };
    auto first = run();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const WindowRect opened = place();
    EXPECT_EQ(opened, (WindowRect{489, 40, 387, 688})) << "the fitted place, as its own area";
    for (int restart = 1; restart <= 10; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        auto again = run(restart % 3 == 0 ? "full.txt" : "run.txt");
        ASSERT_EQ(again.exitCode, 0) << again.output;
        EXPECT_NE(again.output.find("inside a frame of"), std::string::npos)
            << "the window manager framed the window\n"
            << again.output;
        EXPECT_EQ(place(), opened);
    }

    platform::Preferences prefs(prefsFile);
    ASSERT_TRUE(prefs.SetInt("window.width", 200) && prefs.SetInt("window.height", 700));
    auto narrow = run();
    ASSERT_EQ(narrow.exitCode, 0) << narrow.output;
    EXPECT_NE(narrow.output.find("Window: the remembered size 200 x 700 is below the minimum of 360 x 640; "
                                 "opening at 360 x 700"),
              std::string::npos)
        << narrow.output;
    EXPECT_EQ(place().width, 360);
}

}  // namespace
