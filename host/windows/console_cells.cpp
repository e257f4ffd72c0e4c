/*
 * Compares the part of the model in view with a remembered copy of the console's cells and returns
 * the stretches to write. changes settles each cell for the current blink phase, then updates the
 * copy at once, so a caller that drops runs must call invalidate before asking again. The same
 * pass notes which cells are in use, and lastRowInUse searches those notes from the bottom up.
 */
#include "host/windows/console_cells.h"

#include <algorithm>
#include <cmath>

#include "host/cp437.h"
#include "host/hand_back.h"
#include "host/screen_window.h"

namespace kel {
namespace {

constexpr std::uint8_t blinkBit = 128;
// Unchanged cells up to this many between two changes are written again rather than
// starting a second run.
constexpr int shortGap = 8;

}  // namespace

ConsoleCell consoleCellOf(Cell cell, bool blinkOn) {
    auto attr = static_cast<std::uint16_t>(cell.attr & ~blinkBit);
    if ((cell.attr & blinkBit) && !blinkOn) return {u' ', attr};
    return {static_cast<char16_t>(cp437CodePoint(cell.ch)), attr};
}

bool anyBlinks(const Screen& screen) {
    return std::any_of(screen.cells.begin(), screen.cells.end(),
                       [](const Cell& cell) { return blinks(cell.attr); });
}

bool blinkOnAt(double sinceStart) {
    // Whole half periods are counted: 0.3 s gives 1, odd and blank; 0.5 s gives 2, even and shown.
    return static_cast<long long>(std::floor(sinceStart / blinkHalfPeriod)) % 2 == 0;
}

std::vector<CellRun> ConsoleCells::changes(const Screen& screen, bool blinkOn, int rows,
                                           int columns) {
    std::vector<CellRun> runs;
    const ScreenWindow window = screenWindow(screen, rows, columns);
    for (int r = 1; r <= window.rows; ++r) {
        CellRun* run = nullptr;
        int lastChanged = 0;
        for (int c = 1; c <= window.columns; ++c) {
            auto index = static_cast<std::size_t>((r - 1) * Screen::columns + (c - 1));
            const Cell& cell = screen.at(window.top + r, window.left + c);
            // Noted before the skip below and from the model's own character, so unchanged cells
            // and blinking ones now blank count too.
            inUse_[index] = !showsNothing(cell.ch);
            ConsoleCell want = consoleCellOf(cell, blinkOn);
            if (valid_ && shown_[index] == want) continue;
            // After a change in column 3, one in column 12 leaves 8 cells between and joins the
            // run; one in column 13 starts another.
            if (run && c - lastChanged - 1 <= shortGap) {
                for (int k = lastChanged + 1; k < c; ++k)
                    run->cells.push_back(shown_[index - static_cast<std::size_t>(c - k)]);
            } else {
                runs.push_back({r, c, {}});
                run = &runs.back();
            }
            run->cells.push_back(want);
            shown_[index] = want;
            lastChanged = c;
        }
    }
    valid_ = true;
    rowsShown_ = window.rows;
    columnsShown_ = window.columns;
    return runs;
}

int ConsoleCells::lastRowInUse() const {
    for (int r = rowsShown_; r >= 1; --r)
        for (int c = 1; c <= columnsShown_; ++c)
            if (inUse_[static_cast<std::size_t>((r - 1) * Screen::columns + c - 1)]) return r;
    return rowsShown_ < 0 ? -1 : 0;
}

}  // namespace kel
