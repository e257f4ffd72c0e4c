/*
 * Builds an expected screen cell by cell and reports where an actual one departs from it. put,
 * blanks and frame write into the same Screen, so a later call overwrites what an earlier one left
 * there, and each returns the object so that calls chain. differences only reads both screens.
 * Rows and columns count from 1.
 */
#include "tests/support/expected_screen.h"

#include <sstream>

namespace kel::test {

ExpectedScreen::ExpectedScreen() = default;

ExpectedScreen& ExpectedScreen::put(int row, int column, const std::string& text,
                                    std::uint8_t attr) {
    for (char c : text) {
        screen_.at(row, column) = Cell{static_cast<std::uint8_t>(c), attr};
        // A text that passes the last column goes on at column 1 of the next row. The last row has
        // no next one, so a text must end on the screen.
        if (++column > Screen::columns) {
            column = 1;
            ++row;
        }
    }
    return *this;
}

ExpectedScreen& ExpectedScreen::blanks(int row, int column, int count, std::uint8_t attr) {
    return put(row, column, std::string(static_cast<std::size_t>(count), ' '), attr);
}

ExpectedScreen& ExpectedScreen::frame(int top, int left, int bottom, int right, std::uint8_t attr) {
    auto set = [&](int row, int column, int ch) {
        screen_.at(row, column) = Cell{static_cast<std::uint8_t>(ch), attr};
    };
    // The edges stop short of the corners, which get codes of their own below.
    for (int column = left + 1; column < right; ++column) {
        set(top, column, 205);
        set(bottom, column, 205);
    }
    for (int row = top + 1; row < bottom; ++row) {
        set(row, left, 186);
        set(row, right, 186);
    }
    set(top, left, 201);
    set(top, right, 187);
    set(bottom, left, 200);
    set(bottom, right, 188);
    return *this;
}

std::string ExpectedScreen::differences(const Screen& actual) const {
    std::ostringstream out;
    int shown = 0;
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            Cell want = screen_.at(row, column);
            Cell got = actual.at(row, column);
            if (want == got) continue;
            // Counting goes on after the twelfth so that the closing line can give the rest: 15
            // differing cells make 12 lines and "(3 more)".
            if (++shown > 12) continue;
            out << row << "," << column << ": expected '" << want.ch << "'/" << int(want.attr)
                << " got '" << got.ch << "'/" << int(got.attr) << "\n";
        }
    }
    if (shown > 12) out << "(" << shown - 12 << " more)\n";
    return out.str();
}

}  // namespace kel::test
