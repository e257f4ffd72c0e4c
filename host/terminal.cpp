#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "host/clock.h"
#include "host/exit_cleanup.h"

namespace kel {
namespace {

constexpr double framePeriod = 0.020;
constexpr char leaveBytes[] = "\x1b[0m\x1b[?25h";

// What the signal handlers, the exit hook and the terminate handler need, set up before
// the handlers are installed and taken down after they are removed.
struct Active {
    std::atomic<bool> on{false};
    int inputFd = -1;
    int outputFd = -1;
    bool outputIsTerminal = false;
    bool restoreModes = false;
    termios savedModes{};
    int wakeRead = -1;
    int wakeWrite = -1;
    std::atomic<bool> resumed{false};
    std::atomic<bool> resized{false};
};
Active active;

constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP,
                                  SIGCONT, SIGWINCH, SIGPIPE};
struct sigaction previousActions[std::size(handledSignals)];
std::terminate_handler previousTerminate = nullptr;

void writeRaw(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: the terminal as the program found it.
void restoreNow() {
    if (active.outputIsTerminal) writeRaw(active.outputFd, leaveBytes, sizeof leaveBytes - 1);
    if (active.restoreModes) tcsetattr(active.inputFd, TCSANOW, &active.savedModes);
}

void wake() {
    if (active.wakeWrite < 0) return;
    char byte = 1;
    ssize_t ignored = write(active.wakeWrite, &byte, 1);  // a full pipe wakes already
    (void)ignored;
}

void onEndSignal(int signo) {
    restoreNow();
    cleanup::muteSpeakerNow();
    cleanup::removeTempFilesNow();
    _exit(128 + signo);
}

void onTerminalStop(int) {
    int savedErrno = errno;
    restoreNow();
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
    if (active.on.load()) restoreNow();
}

void onTerminate() {
    if (active.on.load()) restoreNow();
    cleanup::muteSpeakerNow();
    cleanup::removeTempFilesNow();
    if (previousTerminate) previousTerminate();
    std::abort();
}

void installHandlers() {
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        int signo = handledSignals[i];
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        switch (signo) {
        case SIGTSTP: action.sa_handler = onTerminalStop; break;
        case SIGCONT: action.sa_handler = onContinue; break;
        case SIGWINCH: action.sa_handler = onResize; break;
        case SIGPIPE: action.sa_handler = SIG_IGN; break;  // a closed output is an error
        default:
            action.sa_handler = onEndSignal;
            for (int other : endSignals) sigaddset(&action.sa_mask, other);
            sigaddset(&action.sa_mask, SIGTSTP);
        }
        sigaction(signo, nullptr, &previousActions[i]);
        // A signal the program was started with ignored (nohup, a background job)
        // stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN && signo != SIGCONT && signo != SIGWINCH)
            continue;
        sigaction(signo, &action, nullptr);
    }
    previousTerminate = std::set_terminate(onTerminate);
}

void removeHandlers() {
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        sigaction(handledSignals[i], &previousActions[i], nullptr);
    std::set_terminate(previousTerminate);
    previousTerminate = nullptr;
}

// Milliseconds for poll until a monotonic moment: -1 for never.
int pollTimeout(double until, double now) {
    if (std::isinf(until) && until > 0) return -1;
    double ms = std::ceil((until - now) * 1000.0);
    if (ms <= 0) return 0;
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void drain(int fd) {
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

Terminal::Terminal(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {}

Terminal::~Terminal() {
    if (!started_ || finished_) return;
    if (outputIsTerminal_) writeAll(renderer_.leave());
    release();
}

// The modes as they were, the signals as they were.
void Terminal::release() {
    finished_ = true;
    if (haveSavedModes_) tcsetattr(inputFd_, TCSADRAIN, &savedModes_);
    active.on.store(false);
    removeHandlers();
    close(active.wakeRead);
    close(active.wakeWrite);
    active.wakeRead = active.wakeWrite = -1;
}

void Terminal::start() {
    if (started_) return;
    if (active.on.load()) throw std::logic_error("a terminal is already started");
    inputIsTerminal_ = isatty(inputFd_) == 1;
    outputIsTerminal_ = isatty(outputFd_) == 1;
    if (inputIsTerminal_ && tcgetattr(inputFd_, &savedModes_) == 0) {
        haveSavedModes_ = true;
        runModes_ = savedModes_;
        // Enter is 13, Ctrl-S and Ctrl-Q are keys, bytes keep their eighth bit; Ctrl-C,
        // Ctrl-\ and Ctrl-Z keep their signals.
        runModes_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
        runModes_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
        runModes_.c_lflag |= ISIG;
        runModes_.c_cc[VMIN] = 1;
        runModes_.c_cc[VTIME] = 0;
    }
    if (outputIsTerminal_) readSize();

    int pipeFds[2];
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    active.inputFd = inputFd_;
    active.outputFd = outputFd_;
    active.outputIsTerminal = outputIsTerminal_;
    active.restoreModes = haveSavedModes_;
    active.savedModes = savedModes_;
    active.wakeRead = pipeFds[0];
    active.wakeWrite = pipeFds[1];
    active.resumed.store(false);
    active.resized.store(false);
    active.on.store(true);
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) exitHookInstalled = std::atexit(atExit) == 0;
    installHandlers();
    started_ = true;
    if (haveSavedModes_) tcsetattr(inputFd_, TCSANOW, &runModes_);
}

void Terminal::readSize() {
    winsize size{};
    if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        renderer_.setSize(size.ws_row, size.ws_col);
    else
        renderer_.setSize(Screen::rows, Screen::columns);
}

void Terminal::handleSignals() {
    if (!started_ || finished_) return;
    bool resumed = active.resumed.exchange(false);
    bool resized = active.resized.exchange(false);
    if (resumed || resized) drain(active.wakeRead);
    if (resumed) resumePending_ = true;
    if (resumePending_) {
        // Continued in the background: the modes wait until it is the foreground again
        // (the shell continues it once more then).
        int tty = inputIsTerminal_ ? inputFd_ : outputFd_;
        pid_t foreground = tcgetpgrp(tty);
        if (foreground != -1 && foreground != getpgrp()) return;
        resumePending_ = false;
        if (haveSavedModes_) tcsetattr(inputFd_, TCSANOW, &runModes_);
        resized = true;
    }
    if (resized && outputIsTerminal_) {
        readSize();
        renderer_.invalidate();
        dirty_ = true;
        drawFrame();
    }
}

void Terminal::writeAll(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && !outputGone_) {
        ssize_t n = write(outputFd_, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{outputFd_, POLLOUT, 0};
            poll(&out, 1, -1);
        } else {
            outputGone_ = true;  // the terminal or the reader is gone: drawn no more
        }
    }
}

void Terminal::drawFrame() {
    if (!outputIsTerminal_ || !screen_ || !dirty_ || outputGone_) return;
    dirty_ = false;
    lastFrame_ = coarseMonotonicNow();
    std::string bytes = renderer_.frame(*screen_);
    if (!bytes.empty()) writeAll(bytes);
}

void Terminal::writeTranscript() {
    if (!screen_ || outputGone_) return;
    std::string text = transcript_.next(*screen_);
    if (!text.empty()) writeAll(text);
}

void Terminal::flush() {
    handleSignals();
    drawFrame();
}

void Terminal::screenUpdated(const Screen& screen, ScreenMoment moment) {
    screen_ = &screen;
    if (!outputIsTerminal_) {
        if (transcriptWrittenAt(moment)) writeTranscript();
        return;
    }
    dirty_ = true;
    if (moment == ScreenMoment::beforeClear) {
        renderer_.noteClear();
        return;
    }
    drawIfDue();
}

void Terminal::drawIfDue() {
    if (!dirty_) return;
    if (active.resumed.load() || active.resized.load()) handleSignals();
    if (coarseMonotonicNow() - lastFrame_ >= framePeriod) drawFrame();
}

void Terminal::writeOutput(const std::string& bytes) {
    if (!outputIsTerminal_) {
        writeTranscript();
        writeAll(bytes);
        return;
    }
    flush();
    writeAll(outputGlyphs(bytes));
    renderer_.forgetCursor();
    dirty_ = true;
}

KeyPoll Terminal::pollRedirected() {
    KeyPoll result;
    if (inputGone_) {
        result.inputExhausted = true;
        return result;
    }
    pollfd in{inputFd_, POLLIN, 0};
    int ready = poll(&in, 1, 0);
    if (ready <= 0) return result;
    if (in.revents & POLLNVAL) {
        inputGone_ = true;
    } else {
        char byte;
        ssize_t n = read(inputFd_, &byte, 1);
        if (n == 1) {
            result.key.assign(1, byte);
            return result;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputGone_ = true;
    }
    result.inputExhausted = inputGone_;
    return result;
}

KeyPoll Terminal::pollKey() {
    handleSignals();
    if (dirty_ && coarseMonotonicNow() - lastFrame_ >= framePeriod) drawFrame();
    if (!inputIsTerminal_) return pollRedirected();

    if (!decoder_.hasKey() && !inputGone_) {
        pollfd in{inputFd_, POLLIN, 0};
        if (poll(&in, 1, 0) > 0) {
            char buffer[256];
            ssize_t n = (in.revents & POLLNVAL) ? 0 : read(inputFd_, buffer, sizeof buffer);
            if (n > 0)
                decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicNow());
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                inputGone_ = true;  // the terminal hung up
        }
    }
    KeyPoll result;
    // A hung-up terminal gives what it had sent, then ends as a run-out input does.
    result.key = decoder_.next(inputGone_ ? INFINITY : monotonicNow());
    result.inputExhausted = result.key.empty() && inputGone_;
    return result;
}

void Terminal::waitForInput(double monotonicDeadline) {
    flush();
    if (inputIsTerminal_ && decoder_.hasKey()) return;
    double now = monotonicNow();
    double until = monotonicDeadline;
    if (inputIsTerminal_)
        if (auto pauseEnds = decoder_.pauseEnds()) until = std::min(until, *pauseEnds);
    int timeout = pollTimeout(until, now);
    if (timeout == 0) return;
    pollfd fds[2] = {{active.wakeRead, POLLIN, 0}, {inputFd_, POLLIN, 0}};
    nfds_t count = inputGone_ ? 1 : 2;
    // Nothing can come any more: an endless wait would never end.
    if (inputGone_ && timeout < 0) return;
    if (poll(fds, count, timeout) != 0) {
        if (fds[0].revents & POLLIN) drain(active.wakeRead);
        handleSignals();
    }
}

void Terminal::sleepUntil(double monotonicDeadline) {
    flush();
    for (;;) {
        int timeout = pollTimeout(monotonicDeadline, monotonicNow());
        if (timeout == 0) return;
        pollfd wakeUp{active.wakeRead, POLLIN, 0};
        if (poll(&wakeUp, 1, timeout) != 0) {
            if (wakeUp.revents & POLLIN) drain(active.wakeRead);
            handleSignals();
        }
    }
}

void Terminal::finish() {
    if (!started_ || finished_) return;
    handleSignals();
    if (outputIsTerminal_) {
        dirty_ = true;
        std::string bytes = screen_ ? renderer_.frame(*screen_) : std::string();
        bytes += renderer_.leave();
        writeAll(bytes);
    } else {
        writeTranscript();
    }
    release();
}

}  // namespace kel
