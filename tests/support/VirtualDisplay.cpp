#include "support/VirtualDisplay.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace testing_support {

VirtualDisplay::VirtualDisplay(int width, int height, const std::string& logPath) {
    const char* server = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(server)) return;
    // The server picks a free display and writes its number to the pipe once it accepts clients.
    int ready[2];
    if (pipe(ready) != 0) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{server, "-displayfd", std::to_string(ready[1]), "-screen", "0", screen,
                                 "-nolisten", "tcp"},
        logPath);
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() = default;

WindowManager::WindowManager(const std::string& display, const std::string& logPath) {
    const char* program = "/usr/bin/openbox";
    if (display.empty() || !std::filesystem::exists(program)) return;
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{program, "--sm-disable"}, logPath,
                                              std::vector<std::string>{"DISPLAY=" + display});
    // It has taken over the screen once it has read its configuration; a second is plenty on a virtual
    // display.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (process_->WaitExit(0) != -1) process_.reset();  // it ended already
}

WindowManager::~WindowManager() = default;

}  // namespace testing_support
