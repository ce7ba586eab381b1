#include "support/RunProgram.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "support/EngineFixture.h"

namespace testing_support {

ProgramResult RunProgram(const std::string& arguments) { return RunProgramAfter("", arguments); }

ProgramResult RunProgramAfter(const std::string& shellPrefix, const std::string& arguments) {
    // After a prefix the shell hands over to the program, so its exit status is the program's own.
    std::string command = shellPrefix + (shellPrefix.empty() ? "" : "exec ") + std::string(CATSTAGE_BINARY) +
                          " " + arguments + " 2>&1";
    // A run that names no data folder gets one of its own instead of the user's: runs in parallel would
    // otherwise share it, and one instance holds a data folder at a time.
    TempDir dataHome;
    if (arguments.find("--data-dir") == std::string::npos)
        command = "export XDG_DATA_HOME='" + dataHome.Path().string() + "'; " + command;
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
