/*
 * Runs programs for tests in two ways: a shell command line whose output and exit code are
 * collected before the call returns, and a forked child that the caller can wait for or signal.
 * The child's process id and its reaped flag carry the state: the destructor goes through Stop,
 * and Stop waits through WaitExit. Once Stop sees that the exit was collected it sends no signal,
 * as the system may have given the id to another process.
 */
#include "support/RunProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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
    // pclose gives a packed wait status, not the exit code itself. An end by a signal has no exit
    // code and becomes -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logPath,
                           const std::vector<std::string>& environment) {
    pid_ = fork();
    if (pid_ == 0) {
        int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // putenv keeps the pointer instead of copying; the strings are still alive when execv
        // follows.
        for (const auto& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and unflushed output
        // inherited from the test process, which would otherwise run or appear twice.
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) Stop(SIGTERM, 10);
}

int ChildProcess::WaitExit(double seconds) {
    if (pid_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The first poll comes before the clock is read, so WaitExit(0) still notices a child that has
    // ended.
    do {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

int ChildProcess::Stop(int signal, double graceSeconds) {
    if (pid_ <= 0 || reaped_) return -1;
    kill(pid_, signal);
    forced_ = false;
    int status = WaitExit(graceSeconds);
    if (status != -1) return status;
    forced_ = true;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
}

}  // namespace testing_support
