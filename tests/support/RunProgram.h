// Runs the real catstage binary with arguments (through the shell, so quote them) and captures its output.
// Without --data-dir in the arguments the run gets a fresh data folder of its own. ChildProcess starts any
// program in the background instead, for tests that act on it while it runs.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

ProgramResult RunProgram(const std::string& arguments);
// The same with shell commands run first in the program's shell, e.g. "ulimit -f 20; ".
ProgramResult RunProgramAfter(const std::string& shellPrefix, const std::string& arguments);

// A program started in the background, its output (stdout and stderr) going to a file; ended when this goes
// out of scope: asked (SIGTERM) and, after a few seconds, forced.
class ChildProcess {
  public:
    // `argv[0]` is the program's path. `environment`: NAME=VALUE entries set for the program on top of ours.
    ChildProcess(const std::vector<std::string>& argv, const std::string& logPath,
                 const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits up to `seconds` for the exit; the wait status, or -1 if it is still running.
    int WaitExit(double seconds);
    // Sends `signal` and waits for the exit, forcing it (SIGKILL) when it has not ended after `graceSeconds`;
    // the wait status.
    int Stop(int signal = SIGTERM, double graceSeconds = 60);
    // Whether the last Stop had to force the exit.
    bool Forced() const { return forced_; }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool forced_ = false;
};

// A configuration with ads off and no loading screen, for runs about the stage alone.
inline std::string StageOnlyConfigPath() {
    return std::string(CATSTAGE_TEST_DIR) + "/support/stage_only.json";
}
// " --config '<that file>'", to append to a command line.
// A path as one shell word, for the command lines above (test folders hold no quotes).
inline std::string QuotedPath(const std::string& path) { return "'" + path + "'"; }

inline std::string StageOnlyConfigArgument() { return " --config '" + StageOnlyConfigPath() + "'"; }

}  // namespace testing_support
