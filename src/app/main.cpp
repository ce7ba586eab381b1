// catstage: the program's entry point.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/core/HugePageHeap.h"
#include "platform/core/Log.h"

namespace {

// What a run that ends on an exception returns: an internal error of the program.
constexpr int kInternalErrorStatus = 70;

}  // namespace

int main(int argc, char** argv) {
    platform::HugePageHeap::Start();
    std::vector<std::string> args(argv + 1, argv + argc);
    // A failure nothing else caught (running out of memory during a frame, for one) still unwinds the run, so
    // the engine shuts down and the recording is closed with its last block.
    try {
        return RunApp(args);
    } catch (const std::exception& e) {
        platform::Log::Error(std::string("The program stops on an error: ") + e.what());
    } catch (...) {
        platform::Log::Error("The program stops on an exception that is not a std::exception");
    }
    return kInternalErrorStatus;
}
