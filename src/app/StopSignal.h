// The signals that stop a run: a headless run ends after the frame in which one came, so its outputs are
// closed whole.
#pragma once

// Headless, SIGINT, SIGTERM and SIGPIPE end the run after the current frame, so the recording is closed
// whole. A window already turns SIGINT and SIGTERM into a quit; there a closed output pipe is ignored. A
// file-size limit makes a write fail (and be reported) instead of killing the program.
void InstallSignalHandlers(bool headless);
// The signal that asked the run to stop, 0 while none has.
int StopSignal();
void ClearStopSignal();
// "SIGINT", "SIGTERM", "SIGPIPE" or "a signal".
const char* SignalName(int signal);
