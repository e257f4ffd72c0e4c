#include "host/windows/console_cells.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

constexpr std::uint8_t blink = 128;

TEST(ConsoleCells, PcAttributesAreConsoleAttributesAndBlinkShowsInTurn) {
    // Yellow on blue blinking: the console's own yellow on blue, the glyph or a blank.
    Cell cell{205, static_cast<std::uint8_t>(blink | 0x1E)};
    EXPECT_EQ(consoleCellOf(cell, true), (ConsoleCell{u'\u2550', 0x1E}));
    EXPECT_EQ(consoleCellOf(cell, false), (ConsoleCell{u' ', 0x1E}));
    EXPECT_EQ(consoleCellOf(Cell{65, 0x4F}, false), (ConsoleCell{u'A', 0x4F}));
    EXPECT_EQ(consoleCellOf(Cell{0, 7}, true), (ConsoleCell{u' ', 7}));

    EXPECT_TRUE(blinkOnAt(0));
    EXPECT_TRUE(blinkOnAt(blinkHalfPeriod * 0.99));
    EXPECT_FALSE(blinkOnAt(blinkHalfPeriod * 1.01));
    EXPECT_TRUE(blinkOnAt(blinkHalfPeriod * 2.01));
}

TEST(ConsoleCells, OnlyChangedCellsAreWritten) {
    Screen screen;
    ConsoleCells cells;
    auto first = cells.changes(screen, true, 25, 80);
    ASSERT_EQ(first.size(), 25u);
    for (const CellRun& run : first) {
        EXPECT_EQ(run.column, 1);
        EXPECT_EQ(run.cells.size(), 80u);
    }
    EXPECT_TRUE(cells.changes(screen, true, 25, 80).empty());

    screen.at(3, 10) = Cell{'X', 0x0F};
    screen.at(3, 15) = Cell{'Y', 0x0F};  // four unchanged cells between: one run
    screen.at(3, 40) = Cell{'Z', 0x0F};  // far on: a run of its own
    auto runs = cells.changes(screen, true, 25, 80);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].row, 3);
    EXPECT_EQ(runs[0].column, 10);
    ASSERT_EQ(runs[0].cells.size(), 6u);
    EXPECT_EQ(runs[0].cells[0], (ConsoleCell{u'X', 0x0F}));
    EXPECT_EQ(runs[0].cells[1], (ConsoleCell{u' ', 7}));
    EXPECT_EQ(runs[0].cells[5], (ConsoleCell{u'Y', 0x0F}));
    EXPECT_EQ(runs[1].column, 40);
    EXPECT_EQ(runs[1].cells.size(), 1u);
}

TEST(ConsoleCells, BlinkingCellsChangeWithThePhaseAndOthersDoNot) {
    Screen screen;
    screen.at(14, 34) = Cell{'P', static_cast<std::uint8_t>(blink | 0x0F)};
    screen.at(14, 35) = Cell{'L', 0x0F};
    ConsoleCells cells;
    cells.changes(screen, true, 25, 80);
    EXPECT_TRUE(anyBlinks(screen));
    auto off = cells.changes(screen, false, 25, 80);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].column, 34);
    EXPECT_EQ(off[0].cells, (std::vector<ConsoleCell>{{u' ', 0x0F}}));
    auto on = cells.changes(screen, true, 25, 80);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].cells, (std::vector<ConsoleCell>{{u'P', 0x0F}}));
}

TEST(ConsoleCells, ASmallConsoleGetsTheTopLeftPart) {
    Screen screen;
    ConsoleCells cells;
    auto runs = cells.changes(screen, true, 10, 40);
    ASSERT_EQ(runs.size(), 10u);
    EXPECT_EQ(runs.back().row, 10);
    EXPECT_EQ(runs.back().cells.size(), 40u);
}

// A console smaller than the model follows the cursor, as a terminal does: at 12 rows
// with the cursor on row 16, model rows 5 to 16.
TEST(ConsoleCells, ASmallConsoleFollowsTheCursor) {
    Screen screen;
    for (int r = 1; r <= 25; ++r) screen.at(r, 1) = Cell{static_cast<std::uint8_t>('A' + r - 1), 7};
    ConsoleCells cells;
    cells.changes(screen, true, 12, 80);
    screen.row = 16;
    screen.column = 20;
    auto runs = cells.changes(screen, true, 12, 80);
    ASSERT_EQ(runs.size(), 12u);
    for (int r = 1; r <= 12; ++r) {
        EXPECT_EQ(runs[static_cast<std::size_t>(r - 1)].row, r);
        EXPECT_EQ(runs[static_cast<std::size_t>(r - 1)].column, 1);
        EXPECT_EQ(runs[static_cast<std::size_t>(r - 1)].cells[0].ch, u'A' + r + 3) << r;
    }
    EXPECT_TRUE(cells.changes(screen, true, 12, 80).empty());
    // Back in the top part: the top rows again.
    screen.row = 3;
    runs = cells.changes(screen, true, 12, 80);
    ASSERT_EQ(runs.size(), 12u);
    EXPECT_EQ(runs[0].cells[0].ch, u'A');
}

// The last row that shows anything of the model, for the hand-back at Ctrl-C: a
// blinking cell counts in either phase; the rows of a small console are its own.
TEST(ConsoleCells, TheLastRowInUse) {
    Screen screen;
    ConsoleCells cells;
    EXPECT_EQ(cells.lastRowInUse(), -1);
    cells.changes(screen, true, 25, 80);
    EXPECT_EQ(cells.lastRowInUse(), 0);
    screen.at(7, 40) = Cell{'X', 7};
    screen.at(9, 1) = Cell{255, 0x70};  // the no-break space shows nothing
    screen.at(8, 80) = Cell{'B', static_cast<std::uint8_t>(blink | 7)};
    cells.changes(screen, false, 25, 80);
    EXPECT_EQ(cells.lastRowInUse(), 8);
    screen.at(8, 80) = Cell{' ', 7};
    cells.changes(screen, false, 25, 80);
    EXPECT_EQ(cells.lastRowInUse(), 7);
    // Rows 6 to 10 of the model in a console of 5 rows: row 2 of the console.
    screen.row = 10;
    cells.changes(screen, true, 5, 80);
    EXPECT_EQ(cells.lastRowInUse(), 2);
}

}  // namespace
}  // namespace kel
