// The screen model onto the Windows console's own cells, for a console that takes no
// escape sequences: each cell a UTF-16 glyph and a console attribute, which is the PC's
// attribute without its blink bit (the 16 colours are the same in the same order). It
// remembers what the console shows, so that only changed cells are written, and it
// shows blink the PC's way, each blinking cell in turn as its glyph and as a blank.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/screen.h"

namespace kel {

// The PC's blink: 16 frames on and 16 off at the VGA's 70 frames a second.
constexpr double blinkHalfPeriod = 16.0 / 70.0;

struct ConsoleCell {
    char16_t ch = u' ';
    std::uint16_t attr = 7;
    friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// Cells of one row to write, from a column on (both from 1).
struct CellRun {
    int row = 1;
    int column = 1;
    std::vector<ConsoleCell> cells;
};

// The console cell of a model cell; a blinking one in the blink's off phase is a
// blank in its background.
ConsoleCell consoleCellOf(Cell cell, bool blinkOn);
bool anyBlinks(const Screen& screen);
// Whether the blink shows its glyphs at this time since its start.
bool blinkOnAt(double sinceStart);

class ConsoleCells {
public:
    // What the console shows is no longer known: the next runs cover every cell.
    void invalidate() { valid_ = false; }
    // The runs that bring the console (of the given size, from its top-left cell) from
    // what it shows to the part of the model in view (host/screen_window.h) in this
    // phase of the blink; runs of unchanged cells between changed ones are kept when
    // they are short.
    std::vector<CellRun> changes(const Screen& screen, bool blinkOn, int rows, int columns);
    // The last row of the console that shows anything of the model (a blinking cell in
    // either phase); 0 when none does, -1 before the first runs.
    int lastRowInUse() const;

private:
    std::array<ConsoleCell, Screen::rows * Screen::columns> shown_{};
    // Whether the model's cell shown there shows anything.
    std::array<bool, Screen::rows * Screen::columns> inUse_{};
    // The rows and columns of the console that the last runs covered.
    int rowsShown_ = -1;
    int columnsShown_ = 0;
    bool valid_ = false;
};

}  // namespace kel
