// The user's terminal: the screen model drawn on it (or, when standard output is not a
// terminal or the terminal cannot address its cursor, written out as a plain-text
// transcript), the keyboard read from it, and its modes set for the run and restored at
// every end. What it can show and which keys it sends come from its terminfo
// description (TERM), NO_COLOR and the locale's charset. An end by a signal restores it
// by the hand-back that the terminal registers with host/exit_cleanup.h (the handlers are
// host/posix/signals.h's); a continue or a resize is acted on here.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/host.h"
#include "host/key_decoder.h"
#include "host/renderer.h"
#include "host/screen_pace.h"

namespace kel {

class Terminal {
public:
    // Without a style, start takes it from the environment.
    explicit Terminal(int inputFd = 0, int outputFd = 1,
                      std::optional<TerminalStyle> style = std::nullopt);
    // Restores the terminal if finish was never called (the screen is not drawn again).
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Looks at what the two descriptors are; when input is a terminal, puts it into
    // non-canonical mode without echo, CR-to-LF translation or XON/XOFF (signal keys
    // kept); installs the signal handlers and the restore at exit. One terminal at a
    // time is started.
    void start();

    // The screen goes out at the pace of host/screen_pace.h; it is kept by pointer
    // until finish.
    void screenUpdated(const Screen& screen, ScreenMoment moment);
    // Draws a change not yet drawn once the last refresh is 20 ms old: called between the
    // blocks of a long file.
    void drawIfDue();
    // Whether the screen is drawn on the terminal (not written as a transcript).
    bool outputIsTerminal() const { return drawing_; }
    bool inputIsTerminal() const { return inputIsTerminal_; }
    // Bytes for standard output. When it is not the terminal they go out as they are,
    // after the transcript of the screen if that has changed; on the terminal, after
    // the screen, each byte as its glyph (line ends kept), and the screen is redrawn
    // in full at the next refresh.
    void writeOutput(const std::string& bytes);

    // The terminal's bell: one BEL byte onto the terminal that standard output is,
    // outside the screen (no cell changes); nothing when it is not a terminal. Any
    // thread may ring it once start has looked at the descriptors.
    bool hasBell() const { return outputIsTerminal_; }
    void ringBell() const;

    // Never blocks. Redirected input: one byte per call, and inputExhausted at its end.
    TakenKey readKey();
    // Draws the screen, then blocks until input may be ready, a signal needs handling,
    // a held Esc has waited its pause, or the monotonic deadline (which may be
    // infinite); keys stay buffered.
    void waitForInput(double monotonicDeadline);
    // Draws the screen, then sleeps until the monotonic deadline; keys stay buffered.
    void sleepUntil(double monotonicDeadline);
    // Draws the screen if it changed.
    void flush();

    // The last refresh (or the transcript), attributes reset, cursor visible, the
    // terminal's modes restored exactly, the signal handlers taken back.
    void finish();

private:
    // What the pace asks of the terminal.
    void refresh(const Screen& screen);
    void clearAhead();
    void lastRefresh(const Screen* screen);
    void writeOverScreen(const std::string& bytes);
    void writePlain(const std::string& bytes);
    void catchUp();

    void release();
    void handleSignals();
    void writeOut(const std::string& bytes);
    void readSize();
    void publishHandBack();

    int inputFd_;
    int outputFd_;
    bool started_ = false;
    bool finished_ = false;
    bool inputIsTerminal_ = false;
    bool outputIsTerminal_ = false;
    bool drawing_ = false;  // the output is a terminal that can address its cursor
    bool haveSavedModes_ = false;
    bool resumePending_ = false;
    termios savedModes_{};
    termios runModes_{};
    bool inputGone_ = false;  // end of redirected input, or the terminal hung up
    bool outputGone_ = false;

    std::optional<TerminalStyle> style_;
    Renderer renderer_;
    int handBackRow_ = -2;  // the last row in use when the hand-back was last published
    KeyDecoder decoder_;
    ScreenPace pace_;
};

// What the terminal's user has: its terminfo description (TERM), colour unless NO_COLOR
// is set to anything, and the glyphs of the locale's charset. fd is the terminal.
TerminalStyle terminalStyleFromEnvironment(int fd);

// For the signal handlers: the bytes that give the terminal back at an end (with the
// cursor below the last row in use) or at a stop; empty when nothing is drawn.
// Async-signal-safe.
std::string_view terminalHandBack(bool ending);

}  // namespace kel
