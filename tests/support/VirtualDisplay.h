// A virtual X display of a chosen size for one test, started on a free display number and ended (by its
// process id) with the object.
#pragma once

#include <memory>
#include <string>

#include "support/RunProgram.h"

namespace testing_support {

class VirtualDisplay {
  public:
    // Starts Xvfb with one screen of width x height; Ok() is false when it is missing or did not start.
    VirtualDisplay(int width, int height, const std::string& logPath);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Ok() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }  // ":N"

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

// A window manager (openbox) on a virtual display for one test, ended (by its process id) with the object.
class WindowManager {
  public:
    // Starts openbox on `display` and gives it a moment to take over the screen; Ok() is false when it is
    // missing or did not start.
    WindowManager(const std::string& display, const std::string& logPath);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Ok() const { return process_ != nullptr; }

  private:
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace testing_support
