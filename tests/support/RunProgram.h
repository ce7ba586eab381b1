// Runs the real catstage binary with arguments (through the shell, so quote them) and captures its output.
#pragma once

#include <string>

namespace testing_support {

struct ProgramResult {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

ProgramResult RunProgram(const std::string& arguments);

}  // namespace testing_support
