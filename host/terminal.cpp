/*
 * Switches the terminal to key-by-key input for the run, draws the screen model on it and collects
 * keys; redirected output gets a plain transcript and redirected input is read byte by byte. start
 * saves the modes and begins watching signals, and release undoes both, from finish or else from
 * the destructor. Changes only mark the screen dirty, and drawFrame later writes them out. Resizes
 * and resumes are acted on in handleSignals, which the waits and polls call.
 */
#include "host/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "host/clock.h"
#include "host/signals.h"
#include "host/transcript.h"

namespace kel {
namespace {

constexpr double framePeriod = 0.020;

// Milliseconds for poll until a monotonic moment: -1 for never.
int pollTimeout(double until, double now) {
    // Infinity is caught before the cast to int, which could not hold it. Rounding up makes 0.4 ms
    // a timeout of 1, so a wait does not spin on zero timeouts just before its deadline.
    if (std::isinf(until) && until > 0) return -1;
    double ms = std::ceil((until - now) * 1000.0);
    if (ms <= 0) return 0;
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}


}  // namespace

Terminal::Terminal(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {}

Terminal::~Terminal() {
    // Without finish no last frame is drawn; the terminal is only left and its modes restored.
    if (!started_ || finished_) return;
    if (outputIsTerminal_) writeAll(renderer_.leave());
    release();
}

// The modes as they were, the signals as they were.
void Terminal::release() {
    finished_ = true;
    // TCSADRAIN lets output already written go out before the modes change.
    if (haveSavedModes_) tcsetattr(inputFd_, TCSADRAIN, &savedModes_);
    signals::stopWatching();
}

void Terminal::start() {
    if (started_) return;
    // The signal watch is shared by the whole process, so only one terminal can hold it at a time.
    if (signals::watching()) throw std::logic_error("a terminal is already started");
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

    signals::TerminalRestore restore;
    restore.inputFd = inputFd_;
    restore.outputFd = outputFd_;
    restore.outputIsTerminal = outputIsTerminal_;
    restore.restoreModes = haveSavedModes_;
    restore.savedModes = savedModes_;
    signals::watch(restore);
    started_ = true;
    // The modes change only after the watch has the saved ones, so there is no moment when they
    // are altered but unknown to it.
    if (haveSavedModes_) tcsetattr(inputFd_, TCSANOW, &runModes_);
}

void Terminal::readSize() {
    winsize size{};
    // A terminal can report success with a size of 0 by 0; the model's full size is used then.
    if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        renderer_.setSize(size.ws_row, size.ws_col);
    else
        renderer_.setSize(Screen::rows, Screen::columns);
}

void Terminal::handleSignals() {
    if (!started_ || finished_) return;
    bool resumed = signals::takeResumed();
    bool resized = signals::takeResized();
    if (resumed || resized) signals::drainWake();
    if (resumed) resumePending_ = true;
    if (resumePending_) {
        // Continued in the background: the modes wait until it is the foreground again
        // (the shell continues it once more then).
        int tty = inputIsTerminal_ ? inputFd_ : outputFd_;
        // Setting modes from a background process group would stop the process again with SIGTTOU.
        // resumePending_ stays set on the early return, so each later call tries again. A result
        // of -1 names no foreground group and does not hold the resume back.
        pid_t foreground = tcgetpgrp(tty);
        if (foreground != -1 && foreground != getpgrp()) return;
        resumePending_ = false;
        if (haveSavedModes_) tcsetattr(inputFd_, TCSANOW, &runModes_);
        // Others may have written to the terminal during the stop, so a resume repaints everything
        // just as a resize does.
        resized = true;
    }
    if (resized && outputIsTerminal_) {
        readSize();
        renderer_.invalidate();
        dirty_ = true;
        drawFrame();
    }
}

// Loops because write may take only part of the bytes. After a lasting error outputGone_ makes
// this and later output a no-op, so the run goes on without a display.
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
            // The descriptor is non-blocking and full: wait without limit until it has room.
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
    // Handling a resize or resume may already have drawn the frame; drawFrame tests dirty_ again.
    if (signals::noted()) handleSignals();
    if (coarseMonotonicNow() - lastFrame_ >= framePeriod) drawFrame();
}

void Terminal::writeOutput(const std::string& bytes) {
    if (!outputIsTerminal_) {
        writeTranscript();
        writeAll(bytes);
        return;
    }
    // The pending frame goes first so that the bytes land on the current screen. Afterwards the
    // renderer can no longer rely on its cursor position, and the next frame is due even without a
    // model change.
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
    // Nothing to read yet is not the end of input: the result has no key and inputExhausted stays
    // false.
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
        // Zero bytes is end of file; an interrupted or would-block read leaves the input open for
        // the next poll.
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputGone_ = true;
    }
    result.inputExhausted = inputGone_;
    return result;
}

KeyPoll Terminal::pollKey() {
    handleSignals();
    if (dirty_ && coarseMonotonicNow() - lastFrame_ >= framePeriod) drawFrame();
    if (!inputIsTerminal_) return pollRedirected();

    // Input is read only when the decoder has no key ready, so further typing stays in the kernel
    // until it is needed.
    if (!decoder_.hasKey() && !inputGone_) {
        pollfd in{inputFd_, POLLIN, 0};
        if (poll(&in, 1, 0) > 0) {
            char buffer[256];
            // An invalid descriptor counts as a read of zero bytes and so ends the input.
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
    // The end is reported only once the decoder has nothing left, so keys sent before a hang-up
    // still arrive.
    result.inputExhausted = result.key.empty() && inputGone_;
    return result;
}

void Terminal::waitForInput(double monotonicDeadline) {
    flush();
    // Keys already decoded would not wake poll, so the wait must not begin.
    if (inputIsTerminal_ && decoder_.hasKey()) return;
    double now = monotonicNow();
    double until = monotonicDeadline;
    if (inputIsTerminal_)
        if (auto pauseEnds = decoder_.pauseEnds()) until = std::min(until, *pauseEnds);
    int timeout = pollTimeout(until, now);
    if (timeout == 0) return;
    pollfd fds[2] = {{signals::wakeFd(), POLLIN, 0}, {inputFd_, POLLIN, 0}};
    // A descriptor at its end stays readable and would make every poll return at once, so it is
    // left out.
    nfds_t count = inputGone_ ? 1 : 2;
    // Nothing can come any more: an endless wait would never end.
    if (inputGone_ && timeout < 0) return;
    // A signal also ends the wait, so the caller may be back before the deadline without a key.
    if (poll(fds, count, timeout) != 0) {
        if (fds[0].revents & POLLIN) signals::drainWake();
        handleSignals();
    }
}

void Terminal::sleepUntil(double monotonicDeadline) {
    flush();
    // Input is not watched, so keys do not shorten the sleep. After a signal the timeout is worked
    // out afresh from the deadline, and the total does not grow.
    for (;;) {
        int timeout = pollTimeout(monotonicDeadline, monotonicNow());
        if (timeout == 0) return;
        pollfd wakeUp{signals::wakeFd(), POLLIN, 0};
        if (poll(&wakeUp, 1, timeout) != 0) {
            if (wakeUp.revents & POLLIN) signals::drainWake();
            handleSignals();
        }
    }
}

void Terminal::finish() {
    if (!started_ || finished_) return;
    handleSignals();
    if (outputIsTerminal_) {
        dirty_ = true;
        // The last frame ignores framePeriod and goes out together with the leaving sequence,
        // before release restores the modes.
        std::string bytes = screen_ ? renderer_.frame(*screen_) : std::string();
        bytes += renderer_.leave();
        writeAll(bytes);
    } else {
        writeTranscript();
    }
    release();
}

}  // namespace kel
