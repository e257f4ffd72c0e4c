#include "common/console.h"

#include <algorithm>
#include <array>
#include <limits>

#include "common/program_end.h"
#include "common/sound.h"
#include "common/strings.h"

namespace kel {
namespace {

constexpr double noDeadline = std::numeric_limits<double>::infinity();

Screen& screen() { return runtime().screen; }

void changed() { host().screenUpdated(runtime().screen, ScreenMoment::changed); }

// Blanks count cells from first on in the current colours: one cell set, the rest copied
// from those already blank in runs that double, so that a whole screen is a dozen copies
// and not a step per cell.
void blankCells(Cell* first, std::size_t count) {
    first[0] = Cell{32, runtime().attribute};
    for (std::size_t done = 1; done < count; done *= 2)
        std::copy_n(first, std::min(done, count - done), first + done);
}

// Column 1 of the next row; from row 24 (or 25) rows 1 to 24 scroll up one and the
// cursor stands on row 24.
void lineEnd() {
    Screen& s = screen();
    s.column = 1;
    s.pendingWrap = false;
    if (s.row < 24) {
        ++s.row;
        return;
    }
    std::copy(s.cells.begin() + Screen::columns, s.cells.begin() + 24 * Screen::columns,
              s.cells.begin());
    blankCells(&s.at(24, 1), Screen::columns);
    s.row = 24;
}

void putGlyph(std::uint8_t ch) {
    Screen& s = screen();
    if (s.pendingWrap) lineEnd();
    s.at(s.row, s.column) = Cell{ch, runtime().attribute};
    if (s.column == Screen::columns)
        s.pendingWrap = true;
    else
        ++s.column;
}

// The codes that act instead of showing a glyph.
constexpr std::array<bool, 256> isControlCode = [] {
    std::array<bool, 256> table{};
    for (int code : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31})
        table[static_cast<std::size_t>(code)] = true;
    return table;
}();

// The column the next character goes to; 81 in the pending-wrap state.
int nextColumn() {
    const Screen& s = screen();
    return s.pendingWrap ? Screen::columns + 1 : s.column;
}

void clearRows() {
    Screen& s = screen();
    host().screenUpdated(s, ScreenMoment::beforeClear);
    blankCells(s.cells.data(), s.cells.size());
    s.row = 1;
    s.column = 1;
    s.pendingWrap = false;
}

void moveCursor(int rowStep, int columnStep) {
    Screen& s = screen();
    s.pendingWrap = false;
    s.row = std::clamp(s.row + rowStep, 1, Screen::rows);
    s.column = std::clamp(s.column + columnStep, 1, Screen::columns);
}

void printByte(std::uint8_t ch) {
    switch (ch) {
        case 7: beep(); break;
        case 9:
            do putGlyph(32);
            while ((nextColumn() - 1) % 8 != 0);
            break;
        case 10:
        case 13: lineEnd(); break;
        case 11: {
            Screen& s = screen();
            s.row = 1;
            s.column = 1;
            s.pendingWrap = false;
            break;
        }
        case 12: clearRows(); break;
        case 28: moveCursor(0, 1); break;
        case 29: moveCursor(0, -1); break;
        case 30: moveCursor(-1, 0); break;
        case 31: moveCursor(1, 0); break;
        default: putGlyph(ch); break;
    }
}

}  // namespace

void clearScreen(const Where&) {
    clearRows();
    changed();
}

void textMode(int mode, const Where& where) {
    // The display is always in its text mode here.
    if (mode != 0) raiseFailure(illegalFunctionCall, where);
}

void locate(int row, int column, const Where& where) {
    if (row < 1 || row > Screen::rows || column < 1 || column > Screen::columns)
        raiseFailure(illegalFunctionCall, where);
    Screen& s = screen();
    s.row = row;
    s.column = column;
    s.pendingWrap = false;
    changed();
}

void setColor(int foreground, int background, const Where& where) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        raiseFailure(illegalFunctionCall, where);
    Runtime& rt = runtime();
    rt.foreground = foreground;
    rt.background = background;
    rt.attribute = static_cast<std::uint8_t>((background & 7) * 16 + (foreground & 15) +
                                             (foreground >= 16 ? 128 : 0));
}

namespace {

// The text on the screen by the printing rules, the host not yet told.
void putText(const Text& text) {
    if (text.empty()) return;
    Screen& s = screen();
    std::size_t rest = s.pendingWrap ? 0 : static_cast<std::size_t>(Screen::columns - s.column + 1);
    bool atColumnOne = s.column == 1 && !s.pendingWrap;
    if ((text.size() > rest || text.size() >= 256) && !atColumnOne) lineEnd();
    // No code of the text changes the colour, so it is looked up once.
    const std::uint8_t attribute = runtime().attribute;
    std::size_t i = 0;
    while (i < text.size()) {
        auto ch = static_cast<std::uint8_t>(text[i]);
        if (isControlCode[ch]) {
            printByte(ch);
            ++i;
            continue;
        }
        // The glyphs that follow, up to a control code or the end of the row, go into
        // the row in one step.
        if (s.pendingWrap) lineEnd();
        Cell* row = &s.at(s.row, 1) + (s.column - 1);
        const std::size_t room = static_cast<std::size_t>(Screen::columns - s.column + 1);
        const std::size_t limit = std::min(text.size() - i, room);
        std::size_t glyphs = 1;
        while (glyphs < limit && !isControlCode[static_cast<std::uint8_t>(text[i + glyphs])])
            ++glyphs;
        for (std::size_t k = 0; k < glyphs; ++k)
            row[k] = Cell{static_cast<std::uint8_t>(text[i + k]), attribute};
        i += glyphs;
        // A glyph in column 80 leaves the cursor there with a wrap pending.
        int column = s.column + static_cast<int>(glyphs);
        bool wrapPending = column > Screen::columns;
        if (wrapPending) column = Screen::columns;
        s.column = column;
        s.pendingWrap = wrapPending;
    }
}

}  // namespace

void printText(const Text& text) {
    if (text.empty()) return;
    putText(text);
    changed();
}

void printLine(const Text& text) {
    putText(text);
    lineEnd();
    changed();
}

void tabTo(int column) {
    if (column < 1) column = 1;
    if (column > Screen::columns) column %= Screen::columns;
    if (column == 0) column = 1;
    if (nextColumn() > column) lineEnd();
    while (nextColumn() < column) putGlyph(32);
    changed();
}

int cursorRow() {
    const Screen& s = screen();
    if (!s.pendingWrap) return s.row;
    return s.row >= 24 ? 24 : s.row + 1;
}

Text charText(int code, const Where& where) {
    if (code < 0 || code > 255) raiseFailure(illegalFunctionCall, where);
    return Text(1, static_cast<char>(code));
}

Text repeatChar(int count, int code, const Where& where) {
    if (count < 0 || count > static_cast<int>(textLimit)) raiseFailure(illegalFunctionCall, where);
    return Text(static_cast<std::size_t>(count), static_cast<char>(code & 255));
}

Text blanks(int count, const Where& where) {
    if (count < 0 || count > static_cast<int>(textLimit)) raiseFailure(illegalFunctionCall, where);
    return Text(static_cast<std::size_t>(count), ' ');
}

Text pollKey() { return host().takeKey().key; }

void drawFrame(int top, int left, int bottom, int right, const Where& where) {
    int run = right - left - 1;
    locate(top, left, where);
    printText(charText(201, where));
    printText(repeatChar(run, 205, where));
    printLine(charText(187, where));
    for (int row = top + 1; row <= bottom - 1; ++row) {
        locate(row, left, where);
        printText(charText(186, where));
        locate(row, right, where);
        printText(charText(186, where));
    }
    locate(bottom, left, where);
    printText(charText(200, where));
    printText(repeatChar(run, 205, where));
    printLine(charText(188, where));
}

void chime() {
    for (int i = 0; i < 3; ++i) {
        sound(500, 1);
        sound(360, 1);
    }
}

bool awaitKey() {
    Host& h = host();
    for (;;) {
        TakenKey taken = h.takeKey();
        if (!taken.key.empty()) return true;
        if (taken.inputExhausted) return false;
        h.waitForInput(noDeadline);
    }
}

void waitForKey() {
    printText("Strike any Key.....");
    host().screenUpdated(runtime().screen, ScreenMoment::keyWait);
    // With no key to come, the program ends as the key would have let it, but with the
    // panel still on the screen for the operator to read.
    if (!awaitKey()) endProgram();
}

}  // namespace kel
