// The Windows console: the screen model drawn on it (or, when standard output is not a
// console, written out as the plain-text transcript), keys read from its input events
// (or bytes from a redirected standard input), and its modes set for the run and
// restored at every end.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "common/host.h"
#include "host/renderer.h"
#include "host/screen_pace.h"
#include "host/screen_window.h"
#include "host/windows/console_cells.h"
#include "host/windows/console_keys.h"

namespace kel {

class WinConsole {
public:
    WinConsole();
    // Restores the console if finish was never called (the screen is not drawn again).
    ~WinConsole();
    WinConsole(const WinConsole&) = delete;
    WinConsole& operator=(const WinConsole&) = delete;

    // Looks at what standard input and output are. An input console gives key events
    // without line editing or echo, Ctrl-C and Ctrl-Break kept as signals; an output
    // console takes escape sequences where it can (the screen then goes through the
    // same renderer as on a terminal, blink included), else its cells are written
    // directly. wake is an event that ends every wait when it is set.
    void start(void* wake);

    // The screen goes out at the pace of host/screen_pace.h, as on a terminal.
    void screenUpdated(const Screen& screen, ScreenMoment moment);
    void drawIfDue();
    bool outputIsTerminal() const { return outputIsConsole_; }
    bool inputIsTerminal() const { return inputIsConsole_; }
    void writeOutput(const std::string& bytes);

    // The console's bell: one BEL written to the console, which sounds or passes it on
    // (a remote session's terminal) and shows no cell; nothing when standard output is
    // not a console. Any thread may ring it once start has looked at the handles.
    bool hasBell() const { return outputIsConsole_; }
    void ringBell() const;

    TakenKey readKey();
    void waitForInput(double monotonicDeadline);
    void sleepUntil(double monotonicDeadline);

    // The last refresh (or the transcript), then the console as it was.
    void finish();
    // The console as it was, without a last refresh: for an end by Ctrl-C or Ctrl-Break,
    // with the cursor handed back where host/hand_back.h puts it (below the last row
    // in use), as at an end by a signal on a terminal. Blinking cells that a console
    // without escape sequences shows blank are shown again when showBlinking is set
    // (only on the thread that draws). Callable from the control handler's thread.
    void abandon(bool showBlinking = false);

private:
    struct Input;

    // The console's modes, cursor and colours as they were.
    void restore();
    // The cursor where an end from outside leaves it.
    void handBack();

    // What the pace asks of the console.
    void refresh(const Screen& screen);
    void clearAhead();
    void lastRefresh(const Screen* screen);
    void writeOverScreen(const std::string& bytes);
    void writePlain(const std::string& bytes);

    void drawCells(const Screen& screen);
    // The console's window blank in one attribute.
    void fillWindow(unsigned short attr);
    // The console's cursor where the model's is, in the part of the model in view.
    void placeCursor(const ScreenWindow& window, const Screen& screen);
    void writeConsole(const std::string& utf8);
    void writeRaw(const std::string& bytes);
    void readSize();
    void readConsoleEvents();
    bool keyReady();
    // The monotonic time of the next change of the emulated blink; infinity when none
    // is due.
    double nextBlinkChange(double now) const;
    void wait(double until, bool forInput);

    void* in_ = nullptr;
    void* out_ = nullptr;
    void* wake_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    bool inputIsConsole_ = false;
    bool outputIsConsole_ = false;
    bool escapes_ = false;  // the console takes escape sequences
    unsigned long savedInputMode_ = 0;
    unsigned long savedOutputMode_ = 0;
    bool cursorSaved_ = false;
    unsigned long cursorSize_ = 25;
    bool cursorVisible_ = true;
    unsigned short savedAttributes_ = 7;
    int windowLeft_ = 0;
    int windowTop_ = 0;
    int rows_ = Screen::rows;
    int columns_ = Screen::columns;

    bool clearPending_ = false;
    double blinkStart_ = 0;
    bool showsBlink_ = false;  // the cells drawn last hold a blinking one
    // The last row in use of the cells drawn last, for a hand-back from either thread.
    std::atomic<int> cellsLastRow_{-1};
    bool ending_ = false;
    Renderer renderer_;
    ConsoleCells cells_;
    ConsoleKeys keyEvents_;
    std::deque<std::string> keys_;
    std::shared_ptr<Input> input_;  // redirected standard input
    ScreenPace pace_;
    bool outputGone_ = false;
};

}  // namespace kel
