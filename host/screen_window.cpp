/*
 * Places a console-sized window over the screen model and converts the model's cursor to window
 * coordinates.
 */
#include "host/screen_window.h"

#include <algorithm>

namespace kel {

ScreenWindow screenWindow(const Screen& screen, int consoleRows, int consoleColumns) {
    ScreenWindow window;
    window.rows = std::clamp(consoleRows, 1, Screen::rows);
    window.columns = std::clamp(consoleColumns, 1, Screen::columns);
    // With the cursor in row 20 and 10 console rows, 20 - 10 + 1 = 11 gives top 10: rows 11 to 20
    // show.
    window.top = std::max(1, std::clamp(screen.row, 1, Screen::rows) - window.rows + 1) - 1;
    window.left =
        std::max(1, std::clamp(screen.column, 1, Screen::columns) - window.columns + 1) - 1;
    return window;
}

int windowRow(const ScreenWindow& window, const Screen& screen) {
    return std::clamp(screen.row - window.top, 1, window.rows);
}

int windowColumn(const ScreenWindow& window, const Screen& screen) {
    return std::clamp(screen.column - window.left, 1, window.columns);
}

}  // namespace kel
