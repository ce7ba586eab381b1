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

}  // namespace testing_support
