// Runs the real catstage binary with arguments (through the shell, so quote them) and captures its output.
// Without --data-dir in the arguments the run gets a fresh data folder of its own.
#pragma once

#include <string>

namespace testing_support {

struct ProgramResult {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

ProgramResult RunProgram(const std::string& arguments);
// The same with shell commands run first in the program's shell, e.g. "ulimit -f 20; ".
ProgramResult RunProgramAfter(const std::string& shellPrefix, const std::string& arguments);

// A configuration with ads off and no loading screen, for runs about the stage alone.
inline std::string StageOnlyConfigPath() {
    return std::string(CATSTAGE_TEST_DIR) + "/support/stage_only.json";
}
// " --config '<that file>'", to append to a command line.
inline std::string StageOnlyConfigArgument() { return " --config '" + StageOnlyConfigPath() + "'"; }

}  // namespace testing_support
