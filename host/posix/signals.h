// The process-wide signal handling of a run on a console. An end by a signal (every
// signal whose default ends the process: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, the processor-time limit SIGXCPU, the real-time
// signals and the system's own, on Linux SIGIO, SIGPWR and SIGSTKFLT) hands the console
// back through the hand-back that it registered with host/exit_cleanup.h, silences the
// speaker and removes the temporary files, then the process ends with 128 + the
// signal's number. The program's own faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGSYS, SIGTRAP) do the same, then are raised again with the action they had before,
// so that the core dump and the signal status stay. An end by std::terminate cleans up
// before it aborts, and the normal exit hands the console back too. A stop (SIGTSTP)
// hands it back and silences the speaker while it lasts. A continue or a resize is only
// noted, for the console to act on at its next look, and it wakes the console's waits
// through a pipe. A closed output (SIGPIPE) and a file-size limit (SIGXFSZ) are errors
// of the write that meets them, not ends. Everything a handler does is
// async-signal-safe.
#pragma once

namespace kel::signals {

// Whether a console is watched; one at a time is.
bool watching();
// Watches the console: the handlers installed (a signal that the program was started
// with ignored stays ignored), with its hand-back at exit and at std::terminate. Without
// a descriptor for the wake-up pipe it watches without one (wakeFd is then -1).
void watch();
// The handlers as they were before watch; the wake-up pipe closed.
void stopWatching();

// Readable while a continue or a resize waits to be taken; -1 when nothing is watched.
int wakeFd();
// Empties the wake-up pipe.
void drainWake();
// Whether the program was continued, or the terminal resized, since the last take.
bool takeResumed();
bool takeResized();
// Whether either waits to be taken.
bool noted();

}  // namespace kel::signals
