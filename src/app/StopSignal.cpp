/*
 * Keeps the latest stop signal in one flag, which the handler sets and ordinary code polls and
 * clears.
 */
#include "app/StopSignal.h"

#include <signal.h>

#include <csignal>

namespace {

// The signal that asked a headless run to stop; the frame loop reads it between frames.
volatile std::sig_atomic_t stopSignal = 0;

// Storing to a volatile sig_atomic_t is one of the few things a handler may do; a later signal
// overwrites an earlier one.
extern "C" void OnStopSignal(int signal) { stopSignal = signal; }

}  // namespace

int StopSignal() { return stopSignal; }

void ClearStopSignal() { stopSignal = 0; }

void InstallSignalHandlers(bool headless) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (headless) {
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGPIPE, &action, nullptr);
    } else {
        signal(SIGPIPE, SIG_IGN);
    }
    signal(SIGXFSZ, SIG_IGN);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            return "a signal";
    }
}
