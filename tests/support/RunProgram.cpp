#include "support/RunProgram.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace testing_support {

ProgramResult RunProgram(const std::string& arguments) { return RunProgramAfter("", arguments); }

ProgramResult RunProgramAfter(const std::string& shellPrefix, const std::string& arguments) {
    // After a prefix the shell hands over to the program, so its exit status is the program's own.
    std::string command = shellPrefix + (shellPrefix.empty() ? "" : "exec ") + std::string(CATSTAGE_BINARY) +
                          " " + arguments + " 2>&1";
    ProgramResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace testing_support
