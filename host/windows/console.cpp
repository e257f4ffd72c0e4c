#include "host/windows/console.h"
#include "host/windows/precise_wait.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "host/clock.h"
#include "host/hand_back.h"
#include "host/screen_window.h"
#include "host/windows/wide_text.h"

namespace kel {
namespace {

// Events read from the console at a time.
constexpr DWORD eventBatch = 64;

// Whether the console carries out escape sequences: a console that accepts the mode
// but takes the bytes as text (Wine's) moves its cursor on by them instead of home.
bool takesEscapes(HANDLE out) {
    // The test writes a real "cursor home" and looks where the cursor went. From column 10 of row
    // 5 it lands in the window's top left corner if carried out, and further along the row if
    // taken as text. The old position is put back either way.
    CONSOLE_SCREEN_BUFFER_INFO before;
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (!GetConsoleScreenBufferInfo(out, &before)) return false;
    DWORD written = 0;
    WriteConsoleW(out, L"\x1b[H", 3, &written, nullptr);
    bool home = GetConsoleScreenBufferInfo(out, &after) &&
                after.dwCursorPosition.X == after.srWindow.Left &&
                after.dwCursorPosition.Y == after.srWindow.Top;
    SetConsoleCursorPosition(out, before.dwCursorPosition);
    return home;
}

}  // namespace

// A redirected standard input, read on a thread of its own so that a wait can wait for
// it as for the console: the bytes it has read and whether it has ended.
struct WinConsole::Input {
    // Guards bytes and ended, which the reading thread changes while the console's methods look at
    // them.
    std::mutex mutex;
    std::deque<char> bytes;
    bool ended = false;
    // An auto-reset event: it stays set until one wait takes it, so bytes that arrive just before
    // a wait begins still end that wait.
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Input() { CloseHandle(ready); }
};

WinConsole::WinConsole()
    : pace_({.refresh = [this](const Screen& screen) { refresh(screen); },
             .clearAhead = [this] { clearAhead(); },
             .lastRefresh = [this](const Screen* screen) { lastRefresh(screen); },
             .writeOverScreen = [this](const std::string& bytes) { writeOverScreen(bytes); },
             .writePlain = [this](const std::string& bytes) { writePlain(bytes); }},
            coarseMonotonicNow) {}

WinConsole::~WinConsole() {
    if (!started_ || finished_) return;
    // Has to come before restore, which puts back an output mode that may not carry out escape
    // sequences.
    if (outputIsConsole_ && escapes_ && !outputGone_) writeConsole(renderer_.leave());
    restore();
}

void WinConsole::start(void* wake) {
    if (started_) return;
    wake_ = wake;
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails on a file or pipe, which is how redirection is told from a console,
    // separately for input and output.
    inputIsConsole_ = GetConsoleMode(in_, &mode) != 0;
    savedInputMode_ = mode;
    outputIsConsole_ = GetConsoleMode(out_, &mode) != 0;
    savedOutputMode_ = mode;
    pace_.showAs(outputIsConsole_, true);

    if (outputIsConsole_) {
        CONSOLE_CURSOR_INFO cursor;
        if (GetConsoleCursorInfo(out_, &cursor)) {
            cursorSaved_ = true;
            cursorSize_ = cursor.dwSize;
            cursorVisible_ = cursor.bVisible != 0;
        }
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(out_, &info)) savedAttributes_ = info.wAttributes;
        readSize();
        DWORD wanted =
            savedOutputMode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
        // Accepting the mode is not enough, so the console is also tried out; the trial has to
        // come after the mode is set.
        escapes_ = SetConsoleMode(out_, wanted) && takesEscapes(out_);
        if (!escapes_) SetConsoleMode(out_, savedOutputMode_ | ENABLE_PROCESSED_OUTPUT);
    }
    // ENABLE_WINDOW_INPUT makes the console report size changes as events, which readConsoleEvents
    // relies on.
    if (inputIsConsole_) {
        // No line editing, no echo, no mouse; Ctrl-C stays a signal.
        SetConsoleMode(in_, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
    } else {
        input_ = std::make_shared<Input>();
        // ReadFile can block without end, so the thread is detached rather than joined. It holds
        // its own share of Input, which therefore outlives this object if need be.
        std::thread([input = input_, handle = in_] {
            char buffer[4096];
            for (;;) {
                DWORD got = 0;
                BOOL ok = handle && handle != INVALID_HANDLE_VALUE &&
                          ReadFile(handle, buffer, sizeof buffer, &got, nullptr);
                // Taken only after the read has returned; held during it, the lock would block
                // pollKey until input came.
                std::lock_guard lock(input->mutex);
                // A missing handle, a failed read and a read of no bytes all count as the end of
                // the input.
                if (!ok || got == 0) input->ended = true;
                input->bytes.insert(input->bytes.end(), buffer, buffer + (ok ? got : 0));
                SetEvent(input->ready);
                if (input->ended) return;
            }
        }).detach();
    }
    blinkStart_ = monotonicNow();
    started_ = true;
}

void WinConsole::readSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    int rows = Screen::rows;
    int columns = Screen::columns;
    if (GetConsoleScreenBufferInfo(out_, &info)) {
        windowLeft_ = info.srWindow.Left;
        windowTop_ = info.srWindow.Top;
        // The window's edges are inclusive: top 0 and bottom 24 make 25 rows.
        rows = std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1);
        columns = std::max(1, info.srWindow.Right - info.srWindow.Left + 1);
    }
    // What cells_ remembers as shown was laid out for the old size, so after a change everything
    // is drawn again.
    if (rows != rows_ || columns != columns_) cells_.invalidate();
    rows_ = rows;
    columns_ = columns;
    renderer_.setSize(rows, columns);
}

void WinConsole::writeConsole(const std::string& utf8) {
    std::wstring wide = widened(utf8);
    const wchar_t* p = wide.data();
    std::size_t left = wide.size();
    while (left > 0 && !outputGone_) {
        DWORD part = static_cast<DWORD>(std::min<std::size_t>(left, 16384));
        DWORD written = 0;
        // A write that takes nothing counts as failure, as the loop would otherwise never end.
        // outputGone_ then stops later writes too.
        if (!WriteConsoleW(out_, p, part, &written, nullptr) || written == 0) {
            outputGone_ = true;
            return;
        }
        p += written;
        left -= written;
    }
}

// Goes straight to the console, past pace_ and renderer_, and leaves outputGone_ alone if it
// fails.
void WinConsole::ringBell() const {
    if (!outputIsConsole_) return;
    DWORD written = 0;
    WriteConsoleW(out_, L"\a", 1, &written, nullptr);
}

void WinConsole::writeRaw(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && !outputGone_) {
        DWORD part = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(out_, p, part, &written, nullptr) || written == 0) {
            outputGone_ = true;  // the reader is gone: nothing more is written
            return;
        }
        p += written;
        left -= written;
    }
}

void WinConsole::refresh(const Screen& screen) {
    if (outputGone_) return;
    if (escapes_) {
        std::string bytes = renderer_.refresh(screen);
        if (!bytes.empty()) writeConsole(bytes);
    } else {
        drawCells(screen);
    }
}

void WinConsole::clearAhead() {
    // Nothing is cleared yet: without escapes the flag makes the next drawCells blank the window
    // before it draws.
    if (escapes_)
        renderer_.noteClear();
    else
        clearPending_ = true;
}

void WinConsole::lastRefresh(const Screen* screen) {
    if (escapes_) {
        writeConsole(screen ? renderer_.lastRefresh(*screen) : renderer_.leave());
        return;
    }
    if (!screen || outputGone_) return;
    const ScreenWindow window = screenWindow(*screen, rows_, columns_);
    if (!keepsOwnBackground(*screen, window)) {
        // Once the program has ended nothing blinks any more: the blinking cells stay
        // shown.
        ending_ = true;
        drawCells(*screen);
        return;
    }
    // Nothing shows: the window blank in the console's own colours.
    fillWindow(savedAttributes_);
    cells_.invalidate();
    clearPending_ = false;
    placeCursor(window, *screen);
}

void WinConsole::fillWindow(unsigned short attr) {
    // Goes row by row because a fill runs on through the screen buffer: where the buffer is wider
    // than the window, a single fill would spill past the right edge.
    for (int r = 0; r < rows_; ++r) {
        COORD at{static_cast<SHORT>(windowLeft_), static_cast<SHORT>(windowTop_ + r)};
        DWORD done = 0;
        FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(columns_), at, &done);
        FillConsoleOutputAttribute(out_, attr, static_cast<DWORD>(columns_), at, &done);
    }
}

// Window rows and columns count from 1 and console coordinates from 0, offset by the window's
// place in the buffer: column 80 with windowLeft_ 0 becomes X 79.
void WinConsole::placeCursor(const ScreenWindow& window, const Screen& screen) {
    SetConsoleCursorPosition(
        out_, COORD{static_cast<SHORT>(windowLeft_ + windowColumn(window, screen) - 1),
                    static_cast<SHORT>(windowTop_ + windowRow(window, screen) - 1)});
}

void WinConsole::writeOverScreen(const std::string& bytes) {
    writeConsole(outputGlyphs(bytes));
    // The bytes moved the cursor without the renderer's knowing, so it must not rely on the
    // position it last set.
    renderer_.forgetCursor();
}

void WinConsole::writePlain(const std::string& bytes) { writeRaw(bytes); }

void WinConsole::drawCells(const Screen& screen) {
    if (clearPending_) {
        // The whole window blank, in the background the model's last cell has after
        // the clearing.
        fillWindow(static_cast<WORD>(screen.at(Screen::rows, Screen::columns).attr & 0x70));
        cells_.invalidate();
        clearPending_ = false;
    }
    // Blinking cells are drawn on or off by the time since blinkStart_; ending_ holds them on.
    bool on = ending_ || blinkOnAt(monotonicNow() - blinkStart_);
    std::vector<CHAR_INFO> data;
    for (const CellRun& run : cells_.changes(screen, on, rows_, columns_)) {
        data.resize(run.cells.size());
        for (std::size_t i = 0; i < run.cells.size(); ++i) {
            data[i].Char.UnicodeChar = static_cast<WCHAR>(run.cells[i].ch);
            data[i].Attributes = run.cells[i].attr;
        }
        auto left = static_cast<SHORT>(windowLeft_ + run.column - 1);
        auto top = static_cast<SHORT>(windowTop_ + run.row - 1);
        // The right edge is inclusive: a run of 3 cells from column 5, with windowLeft_ 0, covers
        // X 4 to 6.
        SMALL_RECT area{left, top, static_cast<SHORT>(left + data.size() - 1), top};
        WriteConsoleOutputW(out_, data.data(), COORD{static_cast<SHORT>(data.size()), 1},
                            COORD{0, 0}, &area);
    }
    // nextBlinkChange uses this to wake a wait only when there is something to blink.
    showsBlink_ = anyBlinks(screen);
    cellsLastRow_.store(cells_.lastRowInUse());
    // Writing cells does not move the console's cursor, so it is placed on its own, after them.
    placeCursor(screenWindow(screen, rows_, columns_), screen);
}

void WinConsole::screenUpdated(const Screen& screen, ScreenMoment moment) {
    pace_.updated(screen, moment);
}

void WinConsole::drawIfDue() { pace_.drawIfDue(); }

void WinConsole::writeOutput(const std::string& bytes) { pace_.writeOutput(bytes); }

void WinConsole::readConsoleEvents() {
    bool resized = false;
    DWORD count = 0;
    // ReadConsoleInputW blocks when there are no events, so the count is asked before each batch.
    while (GetNumberOfConsoleInputEvents(in_, &count) && count > 0) {
        INPUT_RECORD records[eventBatch];
        DWORD got = 0;
        if (!ReadConsoleInputW(in_, records, std::min(count, eventBatch), &got) || got == 0) break;
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == KEY_EVENT) {
                const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
                DWORD state = key.dwControlKeyState;
                // Releases are passed on as well as presses. ENHANCED_KEY tells the separate
                // cursor keys from those on the number pad, which share their scan codes.
                keyEvents_.add({key.bKeyDown != 0, key.wVirtualKeyCode, key.wVirtualScanCode,
                                static_cast<char16_t>(key.uChar.UnicodeChar), key.wRepeatCount,
                                (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0,
                                (state & ENHANCED_KEY) != 0},
                               keys_);
            } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                resized = true;
            }
        }
    }
    // Acted on once, after the queue is drained, however many size events came. Both records are
    // dropped even if the size turns out the same, since readSize then keeps cells_ as it was.
    if (resized && outputIsConsole_) {
        readSize();
        renderer_.invalidate();
        cells_.invalidate();
        pace_.redraw();
    }
}

// Only looks: the key stays queued for pollKey. A redirected input that has ended without bytes
// left gives false.
bool WinConsole::keyReady() {
    if (inputIsConsole_) {
        readConsoleEvents();
        return !keys_.empty();
    }
    std::lock_guard lock(input_->mutex);
    return !input_->bytes.empty();
}

TakenKey WinConsole::readKey() {
    drawIfDue();
    TakenKey result;
    if (!inputIsConsole_) {
        std::lock_guard lock(input_->mutex);
        if (!input_->bytes.empty()) {
            result.key.assign(1, input_->bytes.front());
            input_->bytes.pop_front();
        } else {
            result.inputExhausted = input_->ended;
        }
        return result;
    }
    readConsoleEvents();
    if (!keys_.empty()) {
        result.key = std::move(keys_.front());
        keys_.pop_front();
    }
    return result;
}

double WinConsole::nextBlinkChange(double now) const {
    if (escapes_ || !showsBlink_ || !outputIsConsole_) return INFINITY;
    // At 2.4 half periods after blinkStart_ the next change is at 3. Exactly at 3 it is 4, so a
    // wait does not get a change that is already due.
    double phases = std::floor((now - blinkStart_) / blinkHalfPeriod) + 1;
    return blinkStart_ + phases * blinkHalfPeriod;
}

// Returns at until, or sooner when wake_ or the input is signalled. Blink changes are handled
// inside and do not end it, so callers must check for themselves what has happened.
void WinConsole::wait(double until, bool forInput) {
    for (;;) {
        double now = monotonicNow();
        double next = std::min(until, nextBlinkChange(now));
        if (until <= now) return;
        HANDLE handles[2] = {wake_, inputIsConsole_ ? in_ : (input_ ? input_->ready : nullptr)};
        DWORD count = forInput && handles[1] ? 2 : 1;
        DWORD woken = waitForAnyUntil(count, handles, next);
        // Anything but a timeout ends the wait, a failed wait included; trying again on a failure
        // could spin.
        if (woken != WAIT_TIMEOUT) return;
        if (monotonicNow() >= until) return;
        pace_.redraw();  // the blink changes
    }
}

void WinConsole::waitForInput(double monotonicDeadline) {
    pace_.flush();
    // This also empties the console's event queue; its handle stays signalled while events are
    // unread, and the wait would return at once.
    if (keyReady()) return;
    bool more = true;
    if (!inputIsConsole_) {
        std::lock_guard lock(input_->mutex);
        more = !input_->ended;
    }
    // Nothing can come any more: an endless wait would never end.
    if (!more && std::isinf(monotonicDeadline)) return;
    // With the input at its end only the deadline or wake_ can end the wait.
    wait(monotonicDeadline, more);
}

// Input does not cut this short, but wake_ does.
void WinConsole::sleepUntil(double monotonicDeadline) {
    pace_.flush();
    wait(monotonicDeadline, false);
}

void WinConsole::finish() {
    if (!started_ || finished_) return;
    // Comes before restore, so that whatever is still drawn goes out under the modes set in start.
    pace_.finish();
    restore();
}

void WinConsole::abandon(bool showBlinking) {
    if (!started_ || finished_) return;
    // Without escapes the last frame may have been drawn with its blinking cells off; it is drawn
    // once more with them on.
    if (showBlinking && outputIsConsole_ && !escapes_ && showsBlink_ && pace_.screen()) {
        ending_ = true;
        drawCells(*pace_.screen());
    }
    handBack();
    restore();
}

void WinConsole::handBack() {
    if (!outputIsConsole_ || outputGone_) return;
    if (escapes_) {
        writeConsole(renderer_.handBack());
        return;
    }
    // drawCells left the last row in use here; from it comes the row where the cursor is handed
    // back, and whether a line end must follow.
    HandBackPlace place = handBackPlace(cellsLastRow_.load());
    if (!place.move) return;
    SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(windowLeft_),
                                         static_cast<SHORT>(windowTop_ + place.row - 1)});
    if (place.lineEnd) writeConsole("\n");
}

void WinConsole::restore() {
    // Makes a later finish, abandon or destructor do nothing, so the saved state is put back only
    // once.
    finished_ = true;
    if (inputIsConsole_) SetConsoleMode(in_, savedInputMode_);
    if (outputIsConsole_) {
        SetConsoleMode(out_, savedOutputMode_);
        SetConsoleTextAttribute(out_, savedAttributes_);
        if (cursorSaved_) {
            CONSOLE_CURSOR_INFO cursor{cursorSize_, cursorVisible_};
            SetConsoleCursorInfo(out_, &cursor);
        }
    }
}

}  // namespace kel
