#include "host/posix/signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "host/exit_cleanup.h"
#include "host/posix/signal_system.h"

namespace kel::signals {
namespace {

// What the signal handlers, the exit hook and the terminate handler need, set up before
// the handlers are installed and taken down after they are removed.
struct Active {
    std::atomic<bool> on{false};
    int wakeRead = -1;
    int wakeWrite = -1;
    std::atomic<bool> resumed{false};
    std::atomic<bool> resized{false};
};
Active active;

// POSIX's signals whose default ends the process (the system adds its own: its
// real-time ones, and on Linux SIGIO, SIGPWR and SIGSTKFLT); a limit on the processor's
// time (SIGXCPU) ends it as SIGTERM does.
constexpr int fixedEndSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
// The faults of the program itself: cleaned up after, then raised again with the action
// they had before, so that they still dump core and end the process by the signal.
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
constexpr int otherHandledSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE, SIGXFSZ};

bool endsTheProcess(int signo) {
    SignalList system = systemEndSignals();
    for (std::size_t i = 0; i < system.count; ++i)
        if (system.numbers[i] == signo) return true;
    for (int end : fixedEndSignals)
        if (end == signo) return true;
    for (int crash : crashSignals)
        if (crash == signo) return true;
    return false;
}

bool isCrash(int signo) {
    for (int crash : crashSignals)
        if (crash == signo) return true;
    return false;
}

// Every signal handled here, each once: those of the system's numbers that the table
// of actions before the watch holds.
constexpr int signalNumbersMax = 128;
template <typename Action>
void forEachHandledSignal(Action action) {
    for (int signo : fixedEndSignals) action(signo);
    SignalList system = systemEndSignals();
    for (std::size_t i = 0; i < system.count; ++i)
        if (system.numbers[i] < signalNumbersMax) action(system.numbers[i]);
    for (int signo : crashSignals) action(signo);
    for (int signo : otherHandledSignals) action(signo);
}

// The action each handled signal had before the watch, by the signal's number.
struct sigaction previousActions[signalNumbersMax];
std::terminate_handler previousTerminate = nullptr;

// A stack for the crash handler, where a fault may have used up the program's own.
alignas(16) char crashStack[65536];

void wake() {
    if (active.wakeWrite < 0) return;
    char byte = 1;
    ssize_t ignored = write(active.wakeWrite, &byte, 1);  // a full pipe wakes already
    (void)ignored;
}

// The clean-up of every end but the normal one, done once even where one end leads to
// another (std::terminate to SIGABRT).
std::atomic<bool> cleanedUp{false};
void cleanUpOnce(int signo) {
    if (cleanedUp.exchange(true)) return;
    cleanup::handBackConsoleNow(true);
    cleanup::muteSpeakerNow();
    cleanup::removeTempFilesNow();
    cleanup::writeSoundLineNow();
    if (signo != 0) cleanup::noteSignalEndNow(signo);
}

void onEndSignal(int signo) {
    cleanUpOnce(signo);
    _exit(128 + signo);
}

// A fault: the clean-up, then the signal again with its action from before the watch
// (the default, which dumps core), taken as soon as this handler returns, or at once
// where the fault happens again.
void onCrash(int signo) {
    int savedErrno = errno;
    cleanUpOnce(signo);
    sigaction(signo, &previousActions[signo], nullptr);
    raise(signo);
    errno = savedErrno;
}

void onTerminalStop(int) {
    int savedErrno = errno;
    cleanup::handBackConsoleNow(false);
    cleanup::muteSpeakerNow();
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    active.resumed.store(true);
    wake();
    errno = savedErrno;
}

void onContinue(int) {
    int savedErrno = errno;
    cleanup::unmuteSpeakerNow();
    active.resumed.store(true);
    wake();
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    active.resized.store(true);
    wake();
    errno = savedErrno;
}

void atExit() {
    if (active.on.load()) cleanup::handBackConsoleNow(false);
}

void onTerminate() {
    if (active.on.load()) {
        cleanUpOnce(0);
    } else {
        cleanup::muteSpeakerNow();
        cleanup::removeTempFilesNow();
    }
    if (previousTerminate) previousTerminate();
    std::abort();
}

void installHandlers() {
    forEachHandledSignal([](int signo) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        switch (signo) {
            case SIGTSTP: action.sa_handler = onTerminalStop; break;
            case SIGCONT: action.sa_handler = onContinue; break;
            case SIGWINCH: action.sa_handler = onResize; break;
            case SIGPIPE: action.sa_handler = SIG_IGN; break;  // a closed output is an error
            case SIGXFSZ: action.sa_handler = SIG_IGN; break;  // so is a file-size limit
            default:
                action.sa_handler = isCrash(signo) ? onCrash : onEndSignal;
                if (isCrash(signo)) action.sa_flags |= SA_ONSTACK;
                // No other end and no stop comes between the restore and the exit.
                forEachHandledSignal([&](int other) {
                    if (endsTheProcess(other) || other == SIGTSTP)
                        sigaddset(&action.sa_mask, other);
                });
        }
        sigaction(signo, nullptr, &previousActions[signo]);
        // A signal the program was started with ignored (nohup, a background job)
        // stays ignored.
        if (previousActions[signo].sa_handler == SIG_IGN && signo != SIGCONT && signo != SIGWINCH)
            return;
        sigaction(signo, &action, nullptr);
    });
    previousTerminate = std::set_terminate(onTerminate);
    // A stack of its own for the crash handler, unless one is there already (a
    // sanitizer's).
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack{};
        stack.ss_sp = crashStack;
        stack.ss_size = sizeof crashStack;
        sigaltstack(&stack, nullptr);
    }
}

void removeHandlers() {
    forEachHandledSignal([](int signo) { sigaction(signo, &previousActions[signo], nullptr); });
    std::set_terminate(previousTerminate);
    previousTerminate = nullptr;
}

}  // namespace

bool watching() { return active.on.load(); }

void watch() {
    // Without a descriptor to spare the run goes on without the wake-up pipe: a signal
    // still interrupts a wait, only one that comes just before it begins is taken late.
    int pipeFds[2] = {-1, -1};
    if (!openWakePipe(pipeFds)) pipeFds[0] = pipeFds[1] = -1;
    active.wakeRead = pipeFds[0];
    active.wakeWrite = pipeFds[1];
    active.resumed.store(false);
    active.resized.store(false);
    cleanedUp.store(false);
    active.on.store(true);
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) exitHookInstalled = std::atexit(atExit) == 0;
    installHandlers();
}

void stopWatching() {
    active.on.store(false);
    removeHandlers();
    if (active.wakeRead >= 0) close(active.wakeRead);
    if (active.wakeWrite >= 0) close(active.wakeWrite);
    active.wakeRead = active.wakeWrite = -1;
}

int wakeFd() { return active.wakeRead; }

void drainWake() {
    if (active.wakeRead < 0) return;
    char buffer[64];
    while (read(active.wakeRead, buffer, sizeof buffer) > 0) {
    }
}

bool takeResumed() { return active.resumed.exchange(false); }
bool takeResized() { return active.resized.exchange(false); }
bool noted() { return active.resumed.load() || active.resized.load(); }

}  // namespace kel::signals
