// window_idle_bench: what the game costs while it sits idle in a real window, beside the floor program
// (idle_floor: a still frame presented at 60 fps through the window's pixels with the audio device open),
// both measured side by side, over the same windows of time, on the same virtual display.
//
// For every case the bench starts a virtual X display of the case's screen size (Xvfb) with a window manager
// (openbox) and runs the real catstage binary the way a player starts it: in a window, with a fresh data
// folder and a fresh home, on a local stand-in of the maker's servers (promo-server on 127.0.0.1, so the
// promotion panel fills and the visit pings are answered). Once the game has settled, idle_floor opens a
// window of the size the game opened, moved to the screen's left edge beside the game's (the screenshot
// shows both, neither covering the other). Each program's share of a core is the growth of utime +
// stime (its own threads and any children it waited for) in /proc/<pid>/stat over a measuring window; both
// are read over the same windows, repeated for medians. On a shared host the load of the neighbours moves
// from minute to minute: measured at the same time, both programs meet the same load, and each window's
// ratio compares like with like. The ratio printed is the median of the windows' ratios.
//
// The cases:
//   stage 1920x1080 ads  a 1920 x 1080 screen (the game opens at 540 x 960), ads on and answered consent
//                        seeded in the data folder (consent.json, as the consent form keeps it), so the
//                        ad network starts, the banner shows under the stage and the first interstitial
//                        comes up; the bench closes it with Escape, as a player would. Five cats stand on
//                        the stage from the start (--mix with the code of cats 1 to 5), so five layers play.
//                        The interstitial cadence is set far beyond the run in the configuration, so no
//                        second interstitial covers the stage while it is measured.
//   stage 1366x768 ads   the same on a 1366 x 768 screen (387 x 688 window).
//   consent form         1920 x 1080, a fresh data folder with no kept answer: the consent form is asked
//                        for at the start and left unanswered, over the stage as a first-time player
//                        meets it (no cats).
// Each case is confirmed from the game's own log (audio device open, the cats placed, the banner requested
// and not failed, the interstitial shown, the consent form asked for) and by a screenshot of the whole
// screen taken before the measuring starts (screen-<case>.png in the work folder, printed at the end): look
// at them to see that each case shows what it claims (the interstitial closed, the banner under the stage,
// the form up).
//
// Memory: the game's VmRSS and VmHWM (/proc/<pid>/status) 10 s after the song starts (the five cats placed)
// and at the end of its measuring; beside them the same game run headless (--headless --realtime, same
// configuration and stage) 10 s after its song starts, the part of the memory that is not the window's.
//
// Heap allocations: after the game, window_alloc_bench builds the game in its own process in a window on
// the same display (fresh data folder and home) and counts every operator new per frame over one measuring
// window, once the same settling time has passed.
//
// There is no sound card on the build machines, so both programs open SDL's "dummy" audio driver unless
// SDL_AUDIODRIVER is set: a device thread that calls back every buffer period, as a real device does.
//
//   window_idle_bench [--repeats N] [--window-seconds S] [--settle-seconds S] [--case NAME]
//                     [--catstage PATH] [--keep]
//
// Needs Xvfb (xvfb), openbox, xdotool and xwd (x11-apps). Not run by CI: it takes several minutes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/StageCode.h"
#include "platform/render/PngWriter.h"
#include "support/RunProgram.h"
#include "support/ScreenGrab.h"
#include "support/VirtualDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using testing_support::ChildProcess;

struct Options {
    int repeats = 3;
    double windowSeconds = 20;
    double settleSeconds = 10;
    std::string only;
    std::string catstage = CATSTAGE_BINARY;
    bool keep = false;
};

struct Case {
    std::string name;
    int screenWidth, screenHeight;
    int windowWidth, windowHeight;  // the size the game opens at on that screen
    bool consentAnswered;           // false: the consent form stays up
    bool fiveCats;
    double goal;  // allowed ratio of the game's share to the floor's
};

const std::vector<Case> kCases = {
    {"stage 1920x1080 ads", 1920, 1080, 540, 960, true, true, 1.3},
    {"stage 1366x768 ads", 1366, 768, 387, 688, true, true, 1.3},
    {"consent form", 1920, 1080, 540, 960, false, false, 1.1},
};

// A case that could not be measured; the case is tried once more, then the bench stops with the reason.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& why) { throw Failure(why); }

void Note(const std::string& text) {
    std::printf("  %s\n", text.c_str());
    std::fflush(stdout);
}

std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) Fail("could not write " + path.string());
}

void Sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Running(ChildProcess& process) { return process.WaitExit(0) == -1; }

// utime + stime + cutime + cstime, in clock ticks; -1 when the process is gone.
long long CpuTicks(pid_t pid) {
    std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    // After the name come the state (field 3) ... utime (14), stime (15), cutime (16), cstime (17).
    if (values.size() < 15) return -1;
    long long total = 0;
    for (int i = 11; i <= 14; ++i) total += std::stoll(values[static_cast<size_t>(i)]);
    return total;
}

struct Memory {
    double rssMiB = -1, hwmMiB = -1;
};

Memory ReadMemory(pid_t pid) {
    Memory memory;
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        auto value = [&line] { return std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024.0; };
        if (line.rfind("VmRSS:", 0) == 0) memory.rssMiB = value();
        if (line.rfind("VmHWM:", 0) == 0) memory.hwmMiB = value();
    }
    return memory;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Samples(const std::vector<double>& values, int decimals = 1) {
    std::string text;
    char buffer[32];
    for (double v : values) {
        std::snprintf(buffer, sizeof buffer, "%s%.*f", text.empty() ? "" : " ", decimals, v);
        text += buffer;
    }
    return text;
}

struct Shares {
    std::vector<double> game, floor, ratios;
};

// Repeated measuring windows over both programs at once; fails with a log's tail when either ends meanwhile.
Shares MeasureSideBySide(ChildProcess& game, const fs::path& gameLog, ChildProcess& floor,
                         const fs::path& floorLog, const Options& options) {
    Shares shares;
    for (int i = 0; i < options.repeats; ++i) {
        long long gameBefore = CpuTicks(game.Pid()), floorBefore = CpuTicks(floor.Pid());
        auto start = Clock::now();
        Sleep(options.windowSeconds);
        long long gameAfter = CpuTicks(game.Pid()), floorAfter = CpuTicks(floor.Pid());
        double wall = SecondsSince(start);
        auto share = [wall](long long before, long long after) {
            return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                   wall;
        };
        if (gameBefore < 0 || gameAfter < 0 || !Running(game))
            Fail("the game ended while it was measured; its log " + gameLog.string() + ":\n" +
                 ReadText(gameLog));
        if (floorBefore < 0 || floorAfter < 0 || !Running(floor))
            Fail("the floor program ended while it was measured; its log " + floorLog.string() + ":\n" +
                 ReadText(floorLog));
        shares.game.push_back(share(gameBefore, gameAfter));
        shares.floor.push_back(share(floorBefore, floorAfter));
        shares.ratios.push_back(shares.floor.back() > 0 ? shares.game.back() / shares.floor.back() : 0);
    }
    Note("game: " + Samples(shares.game) + " % of a core");
    Note("floor: " + Samples(shares.floor) + " % of a core");
    Note("ratios: " + Samples(shares.ratios, 2));
    return shares;
}

// Waits for `needle` in the log; false when it has not come after `seconds` or the process ended.
bool WaitForLine(ChildProcess& process, const fs::path& log, const std::string& needle, double seconds) {
    auto start = Clock::now();
    while (SecondsSince(start) < seconds) {
        if (ReadText(log).find(needle) != std::string::npos) return true;
        if (!Running(process)) return ReadText(log).find(needle) != std::string::npos;
        Sleep(0.05);
    }
    return false;
}

void ExpectLine(ChildProcess& process, const fs::path& log, const std::string& needle, double seconds,
                const std::string& what) {
    if (!WaitForLine(process, log, needle, seconds))
        Fail(what + ": \"" + needle + "\" did not appear in the log within " + std::to_string(int(seconds)) +
             " s" + (Running(process) ? "" : " (the program ended)") + "; the log " + log.string() + ":\n" +
             ReadText(log));
}

std::string FindWindow(const std::string& display, const std::string& title, double seconds) {
    return Shell("DISPLAY=" + display + " timeout " + std::to_string(int(seconds)) +
                 " xdotool search --sync --onlyvisible --name " + Quote(title) + " 2>/dev/null | head -1");
}

std::string WindowSize(const std::string& display, const std::string& window) {
    std::string geometry = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + window);
    auto value = [&geometry](const std::string& key) {
        size_t at = geometry.find(key + "=");
        if (at == std::string::npos) return std::string("?");
        at += key.size() + 1;
        return geometry.substr(at, geometry.find('\n', at) - at);
    };
    return value("WIDTH") + " x " + value("HEIGHT");
}

// The whole screen of `display` as a PNG.
bool Screenshot(const std::string& display, const fs::path& png, std::string& error) {
    fs::path dump = png;
    dump.replace_extension(".xwd");
    platform::DecodedImage image;
    if (!testing_support::GrabScreen(display, dump.string(), image, error)) return false;
    std::vector<std::uint8_t> encoded;
    if (!platform::EncodePng(image, encoded)) {
        error = "the PNG encoder failed";
        return false;
    }
    WriteText(png, std::string(encoded.begin(), encoded.end()));
    return true;
}

std::string FileName(const std::string& caseName) {
    std::string name;
    for (char c : caseName) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return name;
}

struct Result {
    std::string name;
    double goal = 0;
    Shares shares;  // each measuring window's share of a core for both programs, and their ratio
    Memory afterSong, atEnd;
    std::string screenshot;
    std::string allocations = "-";  // the game's heap allocations per frame, from window_alloc_bench
    Memory headless;                // the same game headless (paced to the wall clock), 10 s into the song
};

// The local stand-in of the maker's servers and the configuration that points the game at it.
struct Services {
    std::unique_ptr<ChildProcess> server;
    fs::path config;
};

Services StartServices(const fs::path& work) {
    Services services;
    fs::path portFile = work / "promo-port.txt";
    fs::path written = work / "promo-config.json";
    services.server = std::make_unique<ChildProcess>(
        std::vector<std::string>{CATSTAGE_PROMO_SERVER, "--port-file", portFile.string(), "--write-config",
                                 written.string(), "--base-config", CATSTAGE_SHIPPED_CONFIG},
        (work / "promo-server.log").string());
    for (int i = 0; i < 200 && !(fs::exists(portFile) && fs::exists(written)); ++i) Sleep(0.05);
    Sleep(0.1);
    nlohmann::json config = nlohmann::json::parse(ReadText(written), nullptr, false);
    if (config.is_discarded() || !config.is_object())
        Fail("the local promotion server did not start; its log:\n" + ReadText(work / "promo-server.log"));
    // Online through the local server whatever this machine's interfaces say, and no second interstitial
    // within the run (the first one, which the start sequence asks for, still comes and is closed).
    config["network"] = "lan";
    config["scene"]["interstitial_freq"] = 86400;
    services.config = work / "catstage-config.json";
    WriteText(services.config, config.dump(2));
    return services;
}

// The environment for a program on the display (none: headless), with its own home and XDG folders when
// `home` is given.
std::vector<std::string> Environment(const std::string& display, const fs::path& home) {
    const char* audio = std::getenv("SDL_AUDIODRIVER");
    std::vector<std::string> environment{std::string("SDL_AUDIODRIVER=") +
                                         (audio && *audio ? audio : "dummy")};
    // On the virtual X display, whatever display the calling desktop offers (a Wayland session included).
    if (!display.empty()) {
        environment.push_back("DISPLAY=" + display);
        environment.push_back("SDL_VIDEODRIVER=x11");
    }
    if (!home.empty()) {
        for (const char* folder : {".config", ".local/share", ".cache", ".local/state"})
            fs::create_directories(home / folder);
        environment.push_back("HOME=" + home.string());
        environment.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        environment.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
        environment.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
        environment.push_back("XDG_STATE_HOME=" + (home / ".local/state").string());
    }
    return environment;
}

// Writes the answer the consent form keeps once the player has consented.
void SeedConsent(const fs::path& data) {
    fs::create_directories(data);
    WriteText(data / "consent.json", "{\"state\": \"GIVEN\", \"choice\": \"consent\"}\n");
}

std::string StageCodeOfFiveCats() { return EncodeStageCode({"1", {0, 1, 2, 3, 4}}); }

// The game's own heap allocations per frame in this case's window, counted by window_alloc_bench (which
// builds the game in its own process) with a fresh data folder and home of its own.
std::string CountAllocations(const Case& c, const Options& options, const fs::path& folder,
                             const Services& services, const std::string& display) {
    fs::path data = folder / "alloc-data";
    fs::create_directories(data);
    if (c.consentAnswered) SeedConsent(data);
    std::vector<std::string> argv{CATSTAGE_ALLOC_BENCH,
                                  "--config",
                                  services.config.string(),
                                  "--data-dir",
                                  data.string(),
                                  "--settle-seconds",
                                  std::to_string(11 + options.settleSeconds),
                                  "--seconds",
                                  std::to_string(options.windowSeconds)};
    if (c.fiveCats) {
        argv.push_back("--mix");
        argv.push_back(StageCodeOfFiveCats());
    }
    fs::path log = folder / "window_alloc_bench.log";
    ChildProcess counter(argv, log.string(), Environment(display, folder / "alloc-home"));
    int status = counter.WaitExit(11 + options.settleSeconds + options.windowSeconds + 60);
    if (status == -1) counter.Stop(SIGTERM, 10);
    std::string text = ReadText(log);
    size_t line = text.rfind("window_alloc_bench: ");
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos) {
        Note("the allocation count failed; see " + log.string());
        return "failed";
    }
    std::string summary = text.substr(line, text.find('\n', line) - line);
    Note(summary);
    size_t end = summary.find(" per frame");
    size_t start = summary.rfind(' ', end - 1);
    return end == std::string::npos || start == std::string::npos
               ? "?"
               : summary.substr(start + 1, end - start - 1);
}

// The game's memory 10 s after the song starts when it runs headless, paced to the wall clock, with the same
// configuration and stage: what the window adds is the difference.
Memory HeadlessMemory(const Options& options, const fs::path& folder, const Services& services) {
    fs::path data = folder / "headless-data";
    SeedConsent(data);
    fs::path log = folder / "headless.log";
    ChildProcess game({options.catstage, "--headless", "--realtime", "--seconds", "30", "--data-dir",
                       data.string(), "--config", services.config.string(), "--mix", StageCodeOfFiveCats()},
                      log.string(), Environment("", folder / "headless-home"));
    if (!WaitForLine(game, log, "Imagem colocada em: Position 5", 30)) {
        Note("the headless run did not place the cats; see " + log.string());
        return {};
    }
    Sleep(10);
    Memory memory = ReadMemory(game.Pid());
    game.Stop(SIGTERM, 10);
    return memory;
}

// A virtual X display of the case's screen, on a display number picked at random far above the ones other
// programs on the machine take first (test suites with servers of their own may run beside the bench), and
// ended with the object. Up once a client can read its screen size.
class XServer {
  public:
    XServer(const Case& c, const fs::path& log) {
        std::mt19937 random(std::random_device{}());
        std::string screen = std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight) + "x24";
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::string number = std::to_string(300 + random() % 600);
            if (fs::exists("/tmp/.X11-unix/X" + number) || fs::exists("/tmp/.X" + number + "-lock")) continue;
            server_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/bin/Xvfb", ":" + number, "-screen", "0", screen, "-nolisten",
                                         "tcp"},
                log.string());
            std::string expected = std::to_string(c.screenWidth) + " " + std::to_string(c.screenHeight);
            for (int wait = 0; wait < 100 && Running(*server_); ++wait) {
                if (Shell("DISPLAY=:" + number + " xdotool getdisplaygeometry 2>/dev/null") == expected) {
                    name_ = ":" + number;
                    return;
                }
                Sleep(0.1);
            }
            server_.reset();  // it lost the number to another server, or never came up
        }
        Fail("the virtual display did not start (Xvfb, package xvfb); its log: " + ReadText(log));
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& Name() const { return name_; }
    bool Up() { return server_ && Running(*server_); }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

Result RunCase(const Case& c, const Options& options, const fs::path& work, const Services& services) {
    std::printf("%s: %d x %d screen\n", c.name.c_str(), c.screenWidth, c.screenHeight);
    std::fflush(stdout);
    fs::path folder = work / FileName(c.name);
    fs::remove_all(folder);  // what a failed attempt left
    fs::create_directories(folder);
    XServer xserver(c, folder / "xvfb.log");
    testing_support::WindowManager manager(xserver.Name(), (folder / "openbox.log").string());
    if (!manager.Ok())
        Fail("the window manager did not start (openbox, package openbox); its log: " +
             ReadText(folder / "openbox.log"));
    Result result;
    result.name = c.name;
    result.goal = c.goal;

    fs::path data = folder / "data";
    fs::create_directories(data);
    if (c.consentAnswered) SeedConsent(data);
    std::vector<std::string> argv{options.catstage, "--data-dir", data.string(), "--config",
                                  services.config.string()};
    if (c.fiveCats) {
        argv.push_back("--mix");
        argv.push_back(StageCodeOfFiveCats());
    }
    fs::path log = folder / "catstage.log";
    ChildProcess game(argv, log.string(), Environment(xserver.Name(), folder / "home"));
    auto started = Clock::now();
    ExpectLine(game, log, "Audio device open", 20, "the game did not open the audio device");
    std::string window = FindWindow(xserver.Name(), "Cat Stage", 20);
    if (window.empty()) Fail("the game's window did not appear; its log:\n" + ReadText(log));
    Note("game window " + WindowSize(xserver.Name(), window));

    std::optional<Clock::time_point> songStart;
    if (c.fiveCats) {
        ExpectLine(game, log, "Imagem colocada em: Position 5", 30, "the five cats were not placed");
        songStart = Clock::now();
    }
    if (c.consentAnswered) {
        ExpectLine(game, log, "Loading banner ad.", 30, "the banner was not requested");
        ExpectLine(game, log, "Test ad network: interstitial on screen", 30,
                   "the first interstitial did not show");
        Sleep(1);
        // Closed the way a player does: Escape, with the game's window focused.
        std::string close = "DISPLAY=" + xserver.Name() + " xdotool windowactivate --sync " + window +
                            " key Escape >/dev/null 2>&1";
        if (std::system(close.c_str()) != 0) Fail("xdotool could not close the interstitial");
    } else {
        ExpectLine(game, log, "Showing consent form...NEEDED", 30, "the consent form was not asked for");
    }
    // The loading screen goes down 10 s into the game; the first frames after it are the last to change.
    Sleep(std::max(0.0, 11 - SecondsSince(started)));
    if (songStart) {
        Sleep(std::max(0.0, 10 - SecondsSince(*songStart)));
        result.afterSong = ReadMemory(game.Pid());
    }
    Sleep(options.settleSeconds);
    if (!Running(game)) Fail("the game ended while it settled; its log:\n" + ReadText(log));
    if (ReadText(log).find("Banner view failed") != std::string::npos)
        Fail("the banner failed to load; the log " + log.string());

    // The floor opens beside the game, at the size of the game's window.
    fs::path floorLog = folder / "idle_floor.log";
    ChildProcess floor(
        {CATSTAGE_IDLE_FLOOR, std::to_string(c.windowWidth), std::to_string(c.windowHeight), "0"},
        floorLog.string(), Environment(xserver.Name(), {}));
    std::string floorWindow = FindWindow(xserver.Name(), "Idle floor", 20);
    if (floorWindow.empty())
        Fail("the floor program's window did not appear; its log:\n" + ReadText(floorLog));
    // At the screen's left edge, clear of the game's window in the middle: neither covers the other.
    std::string move =
        "DISPLAY=" + xserver.Name() + " xdotool windowmove --sync " + floorWindow + " 0 0 >/dev/null 2>&1";
    if (std::system(move.c_str()) != 0) Fail("xdotool could not move the floor program's window aside");
    Note("floor window " + WindowSize(xserver.Name(), floorWindow));
    Sleep(3);
    fs::path shot = work / ("screen-" + FileName(c.name) + ".png");
    std::string error;
    if (Screenshot(xserver.Name(), shot, error))
        result.screenshot = shot.string();
    else
        Note("no screenshot: " + error);

    result.shares = MeasureSideBySide(game, log, floor, floorLog, options);
    floor.Stop(SIGTERM, 10);
    Note(Shell("tail -n 1 " + Quote(floorLog.string())));
    result.atEnd = ReadMemory(game.Pid());
    int status = game.Stop(SIGTERM, 20);
    if (game.Forced() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Note("the game did not quit cleanly when asked (status " + std::to_string(status) + "); see " +
             log.string());
    result.allocations = CountAllocations(c, options, folder, services, xserver.Name());
    if (c.fiveCats) result.headless = HeadlessMemory(options, folder, services);
    return result;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--repeats" && hasValue) {
            options.repeats = std::atoi(argv[++i]);
            if (options.repeats < 1 || options.repeats > 50) return false;
        } else if (arg == "--window-seconds" && hasValue) {
            options.windowSeconds = std::atof(argv[++i]);
            if (options.windowSeconds < 1 || options.windowSeconds > 3600) return false;
        } else if (arg == "--settle-seconds" && hasValue) {
            options.settleSeconds = std::atof(argv[++i]);
            if (options.settleSeconds < 0 || options.settleSeconds > 3600) return false;
        } else if (arg == "--case" && hasValue) {
            options.only = argv[++i];
        } else if (arg == "--catstage" && hasValue) {
            options.catstage = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

void CheckTools(const Options& options) {
    struct Tool {
        const char* program;
        const char* package;
    };
    std::string missing;
    for (Tool tool : {Tool{"Xvfb", "xvfb"}, Tool{"openbox", "openbox"}, Tool{"xdotool", "xdotool"},
                      Tool{"xwd", "x11-apps"}})
        if (Shell(std::string("command -v ") + tool.program).empty())
            missing +=
                std::string(missing.empty() ? "" : ", ") + tool.program + " (package " + tool.package + ")";
    if (!missing.empty()) Fail("missing " + missing + "; scripts/install-deps.sh installs them");
    for (const std::string& program :
         {options.catstage, std::string(CATSTAGE_IDLE_FLOOR), std::string(CATSTAGE_PROMO_SERVER)})
        if (access(program.c_str(), X_OK) != 0) Fail(program + " is not built");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "Usage: window_idle_bench [--repeats N] [--window-seconds S] [--settle-seconds S] "
                     "[--case NAME] [--catstage PATH] [--keep]\n");
        return 2;
    }
    if (!options.only.empty() &&
        std::none_of(kCases.begin(), kCases.end(), [&](const Case& c) { return c.name == options.only; })) {
        std::string names;
        for (const Case& c : kCases) names += " \"" + c.name + "\"";
        std::fprintf(stderr, "window_idle_bench: no case is named \"%s\"; the cases:%s\n",
                     options.only.c_str(), names.c_str());
        return 2;
    }
    try {
        CheckTools(options);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "window_idle_bench: %s\n", failure.what());
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "catstage-idle-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "window_idle_bench: could not make a work folder\n");
        return 1;
    }
    fs::path work = pattern;
    std::printf("window_idle_bench: work folder %s; %d windows of %.0f s, both programs at once\n",
                work.c_str(), options.repeats, options.windowSeconds);

    std::vector<Result> results;
    try {
        Services services = StartServices(work);
        for (const Case& c : kCases) {
            if (!options.only.empty() && c.name != options.only) continue;
            for (int attempt = 1;; ++attempt) {
                try {
                    results.push_back(RunCase(c, options, work, services));
                    break;
                } catch (const Failure& failure) {
                    if (attempt == 2) throw;
                    std::printf("  %s\n  trying the case again\n", failure.what());
                }
            }
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "window_idle_bench: %s\n", failure.what());
        return 1;
    }

    std::printf("\n%-22s %10s %11s %6s %5s %4s  %-21s %-21s %-12s %s\n", "case", "game %core", "floor %core",
                "ratio", "goal", "met", "RSS/HWM MiB song+10s", "RSS/HWM MiB at end", "allocs/frame",
                "headless RSS song+10s");
    for (const Result& r : results) {
        double ratio = Median(r.shares.ratios);
        char afterSong[32], atEnd[32];
        std::snprintf(afterSong, sizeof afterSong, "%.1f / %.1f", r.afterSong.rssMiB, r.afterSong.hwmMiB);
        if (r.afterSong.rssMiB < 0) std::snprintf(afterSong, sizeof afterSong, "- (no song)");
        std::snprintf(atEnd, sizeof atEnd, "%.1f / %.1f", r.atEnd.rssMiB, r.atEnd.hwmMiB);
        char headless[32] = "-";
        if (r.headless.rssMiB >= 0) std::snprintf(headless, sizeof headless, "%.1f", r.headless.rssMiB);
        std::printf("%-22s %10.1f %11.1f %6.2f %4.1fx %4s  %-21s %-21s %-12s %s\n", r.name.c_str(),
                    Median(r.shares.game), Median(r.shares.floor), ratio, r.goal,
                    ratio <= r.goal ? "yes" : "no", afterSong, atEnd, r.allocations.c_str(), headless);
    }
    std::printf(
        "\nmedians of %d windows of %.0f s each, both programs measured over the same windows; the "
        "ratio is the median of the windows' ratios; samples (game | floor | ratio):\n",
        options.repeats, options.windowSeconds);
    for (const Result& r : results)
        std::printf("  %-22s %s | %s | %s\n", r.name.c_str(), Samples(r.shares.game).c_str(),
                    Samples(r.shares.floor).c_str(), Samples(r.shares.ratios, 2).c_str());
    std::printf("screenshots:\n");
    for (const Result& r : results)
        std::printf("  %-22s %s\n", r.name.c_str(), r.screenshot.empty() ? "(none)" : r.screenshot.c_str());
    if (!options.keep) {
        // The screenshots stay; the data folders, homes and logs go.
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.is_directory()) fs::remove_all(entry.path());
    }
    return 0;
}
