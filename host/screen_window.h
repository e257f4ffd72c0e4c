// The part of the screen model that a console smaller than the model shows, so that
// the cursor (and with it the prompt of a key wait) is always in view.
#pragma once

#include "common/screen.h"

namespace kel {

// The model's rows top + 1 to top + rows and columns left + 1 to left + columns, shown
// from the console's top-left corner.
struct ScreenWindow {
    int top = 0;
    int left = 0;
    int rows = Screen::rows;
    int columns = Screen::columns;
    friend bool operator==(const ScreenWindow&, const ScreenWindow&) = default;
};

// On a console of the given size: the whole model when it fits; otherwise the rows and
// columns from the top-left corner, or, when the cursor lies beyond them, those that
// end at the cursor's row and column.
ScreenWindow screenWindow(const Screen& screen, int consoleRows, int consoleColumns);

// The cursor's place in the window, from 1 (in the pending-wrap state the model's
// cursor stays in column 80, and so does the console's).
int windowRow(const ScreenWindow& window, const Screen& screen);
int windowColumn(const ScreenWindow& window, const Screen& screen);

}  // namespace kel
