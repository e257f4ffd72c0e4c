#include "host/posix/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "host/clock.h"
#include "host/exit_cleanup.h"
#include "host/posix/console_descriptors.h"
#include "host/posix/locale_charset.h"
#include "host/posix/signals.h"
#include "host/posix/terminfo.h"
#include "host/write_all.h"

namespace kel {
namespace {

// The hand-back bytes for the signal handlers, in two slots: the one not in use is
// filled, then made the one in use.
struct HandBack {
    std::array<char, 512> end;
    std::size_t endSize = 0;
    std::array<char, 256> stop;
    std::size_t stopSize = 0;
};
HandBack handBacks[2];
std::atomic<int> handBackInUse{0};

// Bytes too long for their slot are left out: a shorter hand-back beats a cut one.
template <std::size_t n>
std::size_t fill(std::array<char, n>& slot, const std::string& bytes) {
    if (bytes.size() > n) return 0;
    std::copy(bytes.begin(), bytes.end(), slot.begin());
    return bytes.size();
}

void setHandBack(const std::string& end, const std::string& stop) {
    // A handler that interrupts the filling still reads the other slot, which is whole; the store
    // at the end switches both texts and their sizes in one step.
    int next = 1 - handBackInUse.load();
    HandBack& slot = handBacks[next];
    slot.endSize = fill(slot.end, end);
    slot.stopSize = fill(slot.stop, stop);
    handBackInUse.store(next);
}

// What gives the terminal back as it was found, for the signal handlers.
struct Restore {
    int inputFd = -1;
    int outputFd = -1;
    bool outputIsTerminal = false;  // the hand-back bytes go to outputFd
    bool restoreModes = false;      // savedModes go back on inputFd
    termios savedModes{};
};
Restore restoreForSignals;

}  // namespace

std::string_view terminalHandBack(bool ending) {
    // The view points into the slot itself, which the second setHandBack from now overwrites.
    const HandBack& slot = handBacks[handBackInUse.load()];
    return ending ? std::string_view(slot.end.data(), slot.endSize)
                  : std::string_view(slot.stop.data(), slot.stopSize);
}

namespace {

// Async-signal-safe: the terminal as the program found it; at an end, the cursor on a
// line of its own below the screen.
void handBackNow(bool ending) {
    const Restore& restore = restoreForSignals;
    if (restore.outputIsTerminal) {
        std::string_view bytes = terminalHandBack(ending);
        writeAll(restore.outputFd, bytes.data(), bytes.size());
    }
    if (restore.restoreModes) tcsetattr(restore.inputFd, TCSANOW, &restore.savedModes);
}

}  // namespace

TerminalStyle terminalStyleFromEnvironment(int fd) {
    TerminalStyle style;
    style.caps = terminalCapsOf(std::getenv("TERM"), fd);
    const char* noColour = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset.
    style.monochrome = (noColour && *noColour) || !style.caps.colours;
    style.glyphs = glyphsFor(localeCharset(), style.caps.lineDrawingMap);
    return style;
}

Terminal::Terminal(int inputFd, int outputFd, std::optional<TerminalStyle> style)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      style_(std::move(style)),
      pace_({.refresh = [this](const Screen& screen) { refresh(screen); },
             .clearAhead = [this] { clearAhead(); },
             .lastRefresh = [this](const Screen* screen) { lastRefresh(screen); },
             .writeOverScreen = [this](const std::string& bytes) { writeOverScreen(bytes); },
             .writePlain = [this](const std::string& bytes) { writePlain(bytes); },
             .catchUp = [this] { catchUp(); }},
            coarseMonotonicNow) {}

Terminal::~Terminal() {
    if (!started_ || finished_) return;
    if (drawing_) writeOut(renderer_.leave());
    release();
}

// The modes as they were, the signals as they were.
void Terminal::release() {
    finished_ = true;
    if (haveSavedModes_) tcsetattr(inputFd_, TCSADRAIN, &savedModes_);
    signals::stopWatching();
    cleanup::setConsoleHandBack(nullptr);
    setHandBack({}, {});
}

// The hand-back follows the last row in use, which only a refresh changes.
void Terminal::publishHandBack() {
    if (!drawing_) return;
    int row = renderer_.lastRowInUse();
    // The bytes depend on the row alone once the renderer is set up, so an unchanged row needs no
    // new copy.
    if (row == handBackRow_) return;
    handBackRow_ = row;
    setHandBack(renderer_.handBack(), renderer_.resetBytes());
}

void Terminal::start() {
    if (started_) return;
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
    if (!style_) {
        int described = outputIsTerminal_ ? outputFd_ : inputIsTerminal_ ? inputFd_ : -1;
        style_ = described >= 0 ? terminalStyleFromEnvironment(described) : TerminalStyle{};
        if (described < 0) style_->glyphs = glyphsFor(localeCharset(), "");
    }
    pace_.showAs(outputIsTerminal_, style_->caps.cursorAddressing, style_->glyphs.plain);
    drawing_ = pace_.showsCells();
    renderer_ = Renderer(*style_);
    decoder_.setTerminalKeys(style_->caps.keys);
    if (!style_->glyphs.utf8) decoder_.setTypedBytes(style_->glyphs.typed);
    if (drawing_) readSize();
    handBackRow_ = -2;
    publishHandBack();

    restoreForSignals = {.inputFd = inputFd_,
                         .outputFd = outputFd_,
                         .outputIsTerminal = drawing_,
                         .restoreModes = haveSavedModes_,
                         .savedModes = savedModes_};
    cleanup::setConsoleHandBack(handBackNow);
    signals::watch();
    started_ = true;
    if (haveSavedModes_) tcsetattr(inputFd_, TCSANOW, &runModes_);
}

void Terminal::readSize() {
    winsize size{};
    // Some terminals report a size of 0 by 0; that, like a failed call, falls back to the screen
    // model's own size.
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
    // Taking the note clears it, so the member carries an unfinished continue over to later calls.
    if (resumed) resumePending_ = true;
    if (resumePending_) {
        // Continued in the background: the modes wait until it is the foreground again
        // (the shell continues it once more then).
        int tty = inputIsTerminal_ ? inputFd_ : outputFd_;
        pid_t foreground = tcgetpgrp(tty);
        // -1 means that no foreground group can be told, and counts as being in the foreground. A
        // resize taken in this same call is not lost by the return, as finishing the continue sets
        // resized anyway.
        if (foreground != -1 && foreground != getpgrp()) return;
        resumePending_ = false;
        if (haveSavedModes_) tcsetattr(inputFd_, TCSANOW, &runModes_);
        // Others may have written on the screen or resized it during the stop, so a continue is
        // followed by a new size and a full redraw.
        resized = true;
    }
    if (resized && drawing_) {
        readSize();
        renderer_.invalidate();
        pace_.redraw();
    }
}

void Terminal::writeOut(const std::string& bytes) {
    if (outputGone_) return;
    // The terminal or the reader is gone: drawn no more.
    if (!writeAll(outputFd_, bytes.data(), bytes.size(), waitForRoom)) outputGone_ = true;
}

void Terminal::refresh(const Screen& screen) {
    if (outputGone_) return;
    std::string bytes = renderer_.refresh(screen);
    if (!bytes.empty()) writeOut(bytes);
    publishHandBack();
}

void Terminal::clearAhead() { renderer_.noteClear(); }

void Terminal::lastRefresh(const Screen* screen) {
    writeOut(screen ? renderer_.lastRefresh(*screen) : renderer_.leave());
}

void Terminal::writeOverScreen(const std::string& bytes) { writeOut(renderer_.text(bytes)); }

void Terminal::writePlain(const std::string& bytes) { writeOut(bytes); }

void Terminal::catchUp() {
    // Looks for new notes only; a continue still waiting for the foreground is tried again by
    // flush, pollKey and writeOutput.
    if (signals::noted()) handleSignals();
}

void Terminal::flush() {
    handleSignals();
    pace_.flush();
}

void Terminal::screenUpdated(const Screen& screen, ScreenMoment moment) {
    pace_.updated(screen, moment);
}

void Terminal::drawIfDue() { pace_.drawIfDue(); }

void Terminal::ringBell() const {
    if (!outputIsTerminal_) return;
    // One byte goes out whole, between the refreshes' writes; a full terminal loses it.
    writeAll(outputFd_, "\a", 1);
}

void Terminal::writeOutput(const std::string& bytes) {
    handleSignals();
    pace_.writeOutput(bytes);
}

TakenKey Terminal::readKey() {
    handleSignals();
    pace_.drawIfDue();
    if (!inputIsTerminal_) return readRedirectedKey(inputFd_, inputGone_);

    if (!decoder_.hasKey() && !inputGone_) {
        pollfd in{inputFd_, POLLIN, 0};
        if (poll(&in, 1, 0) > 0) {
            char buffer[256];
            ssize_t n = (in.revents & POLLNVAL) ? 0 : read(inputFd_, buffer, sizeof buffer);
            if (n > 0)
                decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                              monotonicNow());
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                inputGone_ = true;  // the terminal hung up
        }
    }
    TakenKey result;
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
    // A held Esc shortens the wait: with the deadline 10 s away and its pause ending in 0.05 s,
    // the timeout is 50 ms.
    if (inputIsTerminal_)
        if (auto pauseEnds = decoder_.pauseEnds()) until = std::min(until, *pauseEnds);
    int timeout = pollTimeout(until, now);
    if (timeout == 0) return;
    // The wake-up pipe comes first so that a count of 1 leaves out an input that is gone, which
    // would otherwise make poll return at once; poll skips a descriptor of -1.
    pollfd fds[2] = {{signals::wakeFd(), POLLIN, 0}, {inputFd_, POLLIN, 0}};
    nfds_t count = inputGone_ ? 1 : 2;
    // Nothing can come any more: an endless wait would never end.
    if (inputGone_ && timeout < 0) return;
    // An interrupted poll gives -1 and comes here too, so the signal is handled even without a
    // pipe.
    if (poll(fds, count, timeout) != 0) {
        if (fds[0].revents & POLLIN) signals::drainWake();
        handleSignals();
    }
}

void Terminal::sleepUntil(double monotonicDeadline) {
    flush();
    for (;;) {
        // Worked out anew from the fixed deadline on each round, so signals do not lengthen the
        // sleep; an infinite deadline never returns.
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
    // A pending resize or continue is settled first, so that the last frame fits the terminal as
    // it now is.
    handleSignals();
    pace_.finish();
    release();
}

}  // namespace kel
