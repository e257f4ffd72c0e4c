#include "host/screen_window.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

// The part of the model in view: all of it when it fits; from the top-left corner while
// the cursor is in that part; else the rows and columns that end at the cursor's.
TEST(ScreenWindowTest, ThePartAroundTheCursor) {
    struct Place {
        int row, column;
    };
    struct Case {
        Place console, cursor;
        ScreenWindow window;
        Place inWindow;
    } cases[] = {
        {.console = {25, 80}, .cursor = {25, 80}, .window = {0, 0, 25, 80}, .inWindow = {25, 80}},
        {.console = {40, 120}, .cursor = {16, 20}, .window = {0, 0, 25, 80}, .inWindow = {16, 20}},
        {.console = {12, 80}, .cursor = {5, 1}, .window = {0, 0, 12, 80}, .inWindow = {5, 1}},
        {.console = {12, 80}, .cursor = {12, 1}, .window = {0, 0, 12, 80}, .inWindow = {12, 1}},
        {.console = {12, 80}, .cursor = {16, 20}, .window = {4, 0, 12, 80}, .inWindow = {12, 20}},
        {.console = {20, 60}, .cursor = {22, 71}, .window = {2, 11, 20, 60}, .inWindow = {20, 60}},
        {.console = {1, 1}, .cursor = {7, 9}, .window = {6, 8, 1, 1}, .inWindow = {1, 1}},
        {.console = {0, -3}, .cursor = {1, 1}, .window = {0, 0, 1, 1}, .inWindow = {1, 1}},
    };
    for (const Case& c : cases) {
        Screen screen;
        screen.row = c.cursor.row;
        screen.column = c.cursor.column;
        ScreenWindow window = screenWindow(screen, c.console.row, c.console.column);
        std::string what = std::to_string(c.console.row) + "x" + std::to_string(c.console.column) +
                           " at " + std::to_string(c.cursor.row) + "," +
                           std::to_string(c.cursor.column);
        EXPECT_EQ(window, c.window) << what;
        EXPECT_EQ(windowRow(window, screen), c.inWindow.row) << what;
        EXPECT_EQ(windowColumn(window, screen), c.inWindow.column) << what;
    }
}

}  // namespace
}  // namespace kel
