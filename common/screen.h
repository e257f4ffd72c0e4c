// The 80x25 text screen as the programs see it: a grid of cells, each a code page 437
// character and a PC attribute byte, and the cursor. It knows nothing of terminals.
#pragma once

#include <array>
#include <cstdint>

namespace kel {

struct Cell {
    std::uint8_t ch = 32;   // code page 437 character
    std::uint8_t attr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink

    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    std::array<Cell, rows * columns> cells{};
    int row = 1;               // cursor row, 1 to 25
    int column = 1;            // cursor column, 1 to 80
    bool pendingWrap = false;  // a character went into column 80; the next one wraps first

    Cell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))]; }
    const Cell& at(int r, int c) const {
        return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))];
    }
};

// PC attribute byte helpers.
inline int foregroundOf(std::uint8_t attr) { return attr & 15; }
inline int backgroundOf(std::uint8_t attr) { return (attr >> 4) & 7; }
inline bool blinks(std::uint8_t attr) { return (attr & 128) != 0; }

}  // namespace kel
