#include "host/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/posix/locale_charset.h"
#include "host/posix/terminfo.h"
#include "tests/support/terminal_fixture.h"

namespace kel {
namespace {

// A small terminal that understands only what the renderer may send (CUP, CUF, ED 2,
// SGR, showing the cursor) and fails on anything else, on a control byte, and on a
// character that would make it wrap or scroll.
struct FakeTerminal {
    struct Cell {
        std::string glyph = " ";
        int fg = 39, bg = 49;
        bool blink = false;
        bool bold = false;
    };
    int rows, columns;
    std::vector<Cell> cells;
    int row = 1, column = 1;
    bool wrapPending = false;
    int fg = 39, bg = 49;
    bool blink = false;
    bool bold = false;

    FakeTerminal(int r, int c) : rows(r), columns(c), cells(static_cast<std::size_t>(r * c)) {}
    Cell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * columns + c - 1)]; }

    void apply(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI is expected";
                std::size_t j = i + 2;
                while (j < bytes.size() &&
                       ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?'))
                    ++j;
                ASSERT_LT(j, bytes.size());
                control(bytes.substr(i + 2, j - i - 2), bytes[j]);
                i = j + 1;
                continue;
            }
            ASSERT_GE(b, 0x20) << "control byte " << int(b);
            std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            ASSERT_FALSE(wrapPending) << "the terminal would wrap";
            Cell& cell = at(row, column);
            cell.glyph = bytes.substr(i, length);
            cell.fg = fg;
            cell.bg = bg;
            cell.blink = blink;
            cell.bold = bold;
            if (column == columns)
                wrapPending = true;
            else
                ++column;
            i += length;
        }
    }

    static std::vector<int> numbers(const std::string& params) {
        std::vector<int> out;
        std::size_t start = 0;
        while (start <= params.size()) {
            std::size_t end = params.find(';', start);
            if (end == std::string::npos) end = params.size();
            out.push_back(end == start ? 0 : std::stoi(params.substr(start, end - start)));
            start = end + 1;
        }
        return out;
    }

    void control(const std::string& params, char final) {
        if (params == "?25" && final == 'h') return;
        std::vector<int> n = numbers(params);
        switch (final) {
            case 'H':
                row = n[0] ? n[0] : 1;
                column = n.size() > 1 && n[1] ? n[1] : 1;
                ASSERT_LE(row, rows);
                ASSERT_LE(column, columns);
                wrapPending = false;
                break;
            case 'C':
                column += n[0] ? n[0] : 1;
                ASSERT_LE(column, columns);
                wrapPending = false;
                break;
            case 'J':
                ASSERT_EQ(n[0], 2);
                for (Cell& cell : cells) cell = Cell{" ", 39, bg, false};
                break;
            case 'm':
                for (int p : n) {
                    if (p == 0)
                        fg = 39, bg = 49, blink = false, bold = false;
                    else if (p == 1)
                        bold = true;
                    else if (p == 5)
                        blink = true;
                    else if (p == 25)
                        blink = false;
                    else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
                        fg = p;
                    else if (p >= 40 && p <= 47)
                        bg = p;
                    else
                        FAIL() << "SGR " << p;
                }
                break;
            default: FAIL() << "unexpected CSI " << params << final;
        }
    }

    // The part of the model in view, cell by cell, and the cursor: from the top-left
    // corner, or up to the cursor's row and column when it lies beyond. A blank shows
    // only its background. In monochrome, no colour: bright is bold, blink is blink.
    void expectShows(const Screen& s, bool monochrome = false, bool brightAsBold = false) {
        int top = std::max(0, s.row - rows), left = std::max(0, s.column - columns);
        for (int r = 1; r <= std::min(rows, 25); ++r) {
            for (int c = 1; c <= std::min(columns, 80); ++c) {
                const kel::Cell& want = s.at(top + r, left + c);
                Cell& got = at(r, c);
                ASSERT_EQ(got.glyph, cp437Glyph(want.ch)) << r << "," << c;
                bool blank = want.ch == 0 || want.ch == 32;
                if (monochrome) {
                    ASSERT_EQ(got.bg, 49) << r << "," << c;
                    ASSERT_EQ(got.fg, 39) << r << "," << c;
                    if (!blank) {
                        ASSERT_EQ(got.bold, (want.attr & 8) != 0) << r << "," << c;
                        ASSERT_EQ(got.blink, blinks(want.attr)) << r << "," << c;
                    }
                    continue;
                }
                ASSERT_EQ(got.bg, sgrBackground(backgroundOf(want.attr))) << r << "," << c;
                if (!blank && brightAsBold) {
                    int fg = foregroundOf(want.attr);
                    ASSERT_EQ(got.fg, sgrForeground(fg & 7)) << r << "," << c;
                    ASSERT_EQ(got.blink, blinks(want.attr)) << r << "," << c;
                    ASSERT_EQ(got.bold, (fg & 8) != 0) << r << "," << c;
                } else if (!blank) {
                    ASSERT_EQ(got.fg, sgrForeground(foregroundOf(want.attr))) << r << "," << c;
                    ASSERT_EQ(got.blink, blinks(want.attr)) << r << "," << c;
                    ASSERT_FALSE(got.bold) << r << "," << c;
                }
            }
        }
        EXPECT_EQ(row, std::min(s.row, rows));
        EXPECT_EQ(column, std::min(s.column, columns));
        EXPECT_FALSE(wrapPending);
    }
};

TerminalStyle monochromeStyle() {
    TerminalStyle style;
    style.monochrome = true;
    return style;
}

TEST(RendererTest, ColoursInPcOrder) {
    const int foregrounds[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(sgrForeground(pc), foregrounds[pc]) << pc;
    const int backgrounds[8] = {40, 44, 42, 46, 41, 45, 43, 47};
    for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(sgrBackground(pc), backgrounds[pc]) << pc;
}

// Draws a first refresh of a blank screen, so that the cases start from a known terminal.
struct Drawn {
    Screen screen;
    Renderer renderer;
    Drawn() {
        std::string first = renderer.refresh(screen);
        EXPECT_EQ(first, "\x1b[0;37;40m\x1b[H\x1b[2J");
    }
};

TEST(RendererTest, SendsOnlyWhatChanged) {
    Drawn d;
    EXPECT_EQ(d.renderer.refresh(d.screen), "");
    d.screen.at(10, 20).ch = 'X';
    EXPECT_EQ(d.renderer.refresh(d.screen), "\x1b[10;20HX\x1b[H");
    d.screen.row = 3;
    d.screen.column = 7;
    EXPECT_EQ(d.renderer.refresh(d.screen), "\x1b[3;7H");
    // Two changes close together on one row: the cell between goes again rather than
    // a cursor move.
    d.screen.at(3, 7).ch = 'a';
    d.screen.at(3, 9).ch = 'b';
    d.screen.at(3, 20).ch = 'c';
    d.screen.column = 21;
    EXPECT_EQ(d.renderer.refresh(d.screen), "a b\x1b[10Cc");
    // A blank of another foreground looks the same and is not sent.
    d.screen.at(5, 5).attr = 0x0F;
    EXPECT_EQ(d.renderer.refresh(d.screen), "");
}

TEST(RendererTest, SgrOnlyWhenTheAttributeChanges) {
    struct Case {
        std::uint8_t attr;
        const char* sgr;
    } cases[] = {
        {0x07, ""},             // as set by the first refresh
        {0x0F, "\x1b[97m"},     // bright white
        {0x01, "\x1b[34m"},     // PC blue
        {0x8F, "\x1b[5;97m"},   // blinking bright white
        {0x87, "\x1b[5m"},      // blinking grey
        {0x4E, "\x1b[93;41m"},  // yellow on red
        {0xE3, "\x1b[5;36;43m"},
    };
    for (const Case& c : cases) {
        Drawn d;
        d.screen.at(1, 1) = {'A', c.attr};
        d.screen.at(1, 2) = {'B', c.attr};
        d.screen.column = 3;
        EXPECT_EQ(d.renderer.refresh(d.screen), std::string(c.sgr) + "AB") << int(c.attr);
        // Back to grey: blink off as well.
        d.screen.at(1, 3) = {'C', 0x07};
        d.screen.column = 4;
        std::string back = d.renderer.refresh(d.screen);
        EXPECT_EQ(back.substr(back.size() - 1), "C");
        if (c.attr & 0x80) {
            EXPECT_NE(back.find("25"), std::string::npos) << back;
        }
    }
}

TEST(RendererTest, CellBytesAreGlyphsNeverControls) {
    Drawn d;
    const std::string hostile =
        "\x1b]0;owned\x07\x1b[2J\x1b"
        "c\x1bP+q\x1b\\\x9b"
        "31m\r\n\x08\x7f";
    for (std::size_t i = 0; i < hostile.size(); ++i)
        d.screen.at(12, static_cast<int>(i) + 1).ch = static_cast<std::uint8_t>(hostile[i]);
    std::string out = d.renderer.refresh(d.screen);
    EXPECT_NE(out.find(cp437ToUtf8(hostile)), std::string::npos);
    FakeTerminal t(25, 80);
    t.apply("\x1b[0;37;40m\x1b[H\x1b[2J" + out);
    t.expectShows(d.screen);
}

TEST(RendererTest, ClearingClearsTheWholeTerminal) {
    Drawn d;
    for (auto& cell : d.screen.cells) cell = {'#', 0x07};
    d.renderer.refresh(d.screen);
    d.renderer.noteClear();
    for (auto& cell : d.screen.cells) cell = {32, 0x1E};  // cleared in yellow on blue
    d.screen.at(8, 30) = {'H', 0x1E};
    d.screen.row = 9;
    d.screen.column = 1;
    std::string out = d.renderer.refresh(d.screen);
    EXPECT_EQ(out, "\x1b[44m\x1b[H\x1b[2J\x1b[8;30H\x1b[93mH\x1b[9H");
}

TEST(RendererTest, PendingWrapKeepsTheCursorInColumn80) {
    Drawn d;
    for (int c = 1; c <= 80; ++c) d.screen.at(4, c).ch = 'x';
    d.screen.row = 4;
    d.screen.column = 80;
    d.screen.pendingWrap = true;
    std::string out = d.renderer.refresh(d.screen);
    EXPECT_EQ(out.substr(out.size() - 7), "\x1b[4;80H");
}

// A terminal of 8 colours cannot show SGR 90-97: a bright foreground is bold with its
// base colour, and bold goes off with the attribute set whole.
TEST(RendererTest, EightColoursBrightIsBoldWithTheBaseColour) {
    for (const char* term : {"ansi", "linux", "screen"})
        EXPECT_FALSE(terminalCapsOf(term, -1).brightColours) << term;
    for (const char* term : {"xterm-16color", "xterm-256color", "no-such-terminal"})
        EXPECT_TRUE(terminalCapsOf(term, -1).brightColours) << term;

    TerminalStyle eight;
    eight.caps.brightColours = false;
    struct Case {
        std::uint8_t attr;
        const char* sgr;
        const char* back;  // then grey again
    } cases[] = {
        {0x07, "", ""},
        {0x0F, "\x1b[1m", "\x1b[0;37;40m"},        // bright white
        {0x0E, "\x1b[1;33m", "\x1b[0;37;40m"},     // yellow: bold brown
        {0x8F, "\x1b[5;1m", "\x1b[0;37;40m"},      // blinking bright white
        {0x4E, "\x1b[1;33;41m", "\x1b[0;37;40m"},  // yellow on red
        {0x01, "\x1b[34m", "\x1b[37m"},            // blue, as on every colour terminal
        {0x87, "\x1b[5m", "\x1b[25m"},
    };
    for (const Case& c : cases) {
        Renderer renderer(eight);
        Screen screen;
        EXPECT_EQ(renderer.refresh(screen), "\x1b[0;37;40m\x1b[H\x1b[2J");
        screen.at(1, 1) = {'A', c.attr};
        screen.at(1, 2) = {'B', c.attr};
        screen.column = 3;
        EXPECT_EQ(renderer.refresh(screen), std::string(c.sgr) + "AB") << int(c.attr);
        screen.at(1, 3) = {'C', 0x07};
        screen.column = 4;
        EXPECT_EQ(renderer.refresh(screen), std::string(c.back) + "C") << int(c.attr);
    }
    // From one bright colour to another: bold stays, the base colour changes.
    Renderer renderer(eight);
    Screen screen;
    screen.at(1, 1) = {'A', 0x0F};
    screen.at(1, 2) = {'B', 0x0C};
    screen.at(1, 3) = {'C', 0x04};
    screen.column = 4;
    EXPECT_EQ(renderer.refresh(screen),
              "\x1b[0;37;40m\x1b[H\x1b[2J\x1b[1mA\x1b[31mB\x1b[0;31;40mC");
    // Without bold the bright foregrounds are their base colours.
    TerminalStyle noBold = eight;
    noBold.caps.bold = false;
    Renderer plain(noBold);
    EXPECT_EQ(plain.refresh(screen), "\x1b[0;37;40m\x1b[H\x1b[2JA\x1b[31mBC");
}

// Monochrome as the PC's monochrome display: bright as bold, blink as blink, no
// colour; each attribute set whole, since SGR 22 and 25 are not everyone's.
TEST(RendererTest, MonochromeBrightIsBoldBlinkStays) {
    struct Case {
        std::uint8_t attr;
        const char* sgr;
    } cases[] = {
        {0x07, ""},             // as set by the first refresh
        {0x0F, "\x1b[0;1m"},    // bright white
        {0x4E, "\x1b[0;1m"},    // yellow on red: bright, no colour
        {0x01, ""},             // blue: plain
        {0x8F, "\x1b[0;1;5m"},  // blinking bright white
        {0x87, "\x1b[0;5m"},    // blinking grey
    };
    for (const Case& c : cases) {
        Screen screen;
        Renderer renderer(monochromeStyle());
        EXPECT_EQ(renderer.refresh(screen), "\x1b[0m\x1b[H\x1b[2J");
        screen.at(1, 1) = {'A', c.attr};
        screen.at(1, 2) = {'B', c.attr};
        screen.at(1, 3) = {' ', 0x70};  // a blank of any colour is a blank
        screen.column = 3;
        EXPECT_EQ(renderer.refresh(screen), std::string(c.sgr) + "AB") << int(c.attr);
    }
    // Without bold and blink in the terminal's description: no SGR at all.
    TerminalStyle plain = monochromeStyle();
    plain.caps.bold = plain.caps.blink = false;
    Renderer renderer(plain);
    Screen screen;
    screen.at(2, 1) = {'X', 0x8F};
    EXPECT_EQ(renderer.refresh(screen), "\x1b[H\x1b[2J\x1b[2HX\x1b[H");
    EXPECT_EQ(renderer.leave(), "\x1b[?25h");
}

// A terminal without the delayed wrap scrolls when its last cell is written: that one
// cell is left alone.
TEST(RendererTest, LastCellLeftAloneWhereWritingItScrolls) {
    TerminalStyle style;
    style.caps.lastCellScrolls = true;
    Renderer renderer(style);
    Screen screen;
    screen.at(25, 79) = {'Y', 7};
    screen.at(25, 80) = {'Z', 7};
    std::string out = renderer.refresh(screen);
    EXPECT_NE(out.find('Y'), std::string::npos);
    EXPECT_EQ(out.find('Z'), std::string::npos);
    EXPECT_EQ(renderer.refresh(screen), "");
    // On a larger terminal the model's corner is not the terminal's.
    renderer.setSize(30, 100);
    EXPECT_NE(renderer.refresh(screen).find('Z'), std::string::npos);
}

// A description whose cursor addressing is not ECMA-48 (a VT52): its own moves and
// clearing, and no SGR where it has none.
TEST(RendererTest, TheDescriptionsOwnCursorAddressing) {
    TerminalStyle style;
    style.caps.cursorAddress = "\x1bY%p1%' '%+%c%p2%' '%+%c";
    style.caps.addressCursor = cursorAddressBytes;
    style.caps.clearScreen = "\x1bH\x1bJ";
    style.caps.colours = style.caps.bold = style.caps.blink = false;
    style.caps.cursorVisible.clear();
    style.monochrome = true;
    Renderer renderer(style);
    Screen screen;
    screen.at(3, 4) = {'X', 0x0F};
    screen.at(3, 9) = {'Y', 0x0F};
    screen.row = 3;
    screen.column = 10;
    EXPECT_EQ(renderer.refresh(screen), "\x1bH\x1bJ\x1bY\"#X\x1bY\"(Y");
    EXPECT_EQ(renderer.leave(), "");
}

// In a charset without box drawing, a frame goes through the terminal's line-drawing
// set: switched on for the run of line cells and off for the text after it.
TEST(RendererTest, LineDrawingSetForTheFrames) {
    TerminalStyle style;
    style.caps.lineDrawingMap = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    style.caps.lineDrawingOn = "\x0e";
    style.caps.lineDrawingOff = "\x0f";
    style.caps.lineDrawingReady = "\x1b(B\x1b)0";
    style.glyphs = glyphsFor("ANSI_X3.4-1968", style.caps.lineDrawingMap);
    Renderer renderer(style);
    Screen screen;
    const std::uint8_t frame[] = {201, 205, 205, 187, 'O', 'K', 130};
    for (int i = 0; i < 7; ++i) screen.at(2, 1 + i) = {frame[i], 7};
    screen.row = 3;
    EXPECT_EQ(renderer.refresh(screen),
              "\x1b(B\x1b)0\x1b[0;37;40m\x1b[H\x1b[2J\x1b[2H\x0elqqk\x0fOK?\x1b[3H");
    EXPECT_EQ(renderer.leave(), "\x1b[0m\x0f\x1b[?25h");
    // Text written after the frame never goes out in the line-drawing set.
    screen.at(4, 1) = {186, 7};
    screen.row = 5;
    renderer.refresh(screen);
    EXPECT_EQ(renderer.text("\r\nA\x82\xba"), "\x0f\r\nA?|");
}

// A terminal smaller than the model shows the part around the cursor.
TEST(RendererTest, SmallTerminalFollowsTheCursor) {
    Screen screen;
    for (int r = 1; r <= 25; ++r) screen.at(r, 30) = {static_cast<std::uint8_t>('A' + r - 1), 7};
    screen.at(22, 70) = {'*', 7};
    Renderer renderer;
    renderer.setSize(20, 60);
    screen.row = 5;
    screen.column = 10;
    FakeTerminal t(20, 60);
    t.apply(renderer.refresh(screen));
    EXPECT_EQ(t.at(1, 30).glyph, "A");  // the top-left part while the cursor is in it
    EXPECT_EQ(t.row, 5);
    screen.row = 22;
    screen.column = 71;
    t.apply(renderer.refresh(screen));
    EXPECT_EQ(t.at(1, 19).glyph, "C");  // rows 3 to 22, columns 12 to 71
    EXPECT_EQ(t.at(20, 59).glyph, "*");
    EXPECT_EQ(t.row, 20);
    EXPECT_EQ(t.column, 60);
    ASSERT_NO_FATAL_FAILURE(t.expectShows(screen));
}

// At an end by a signal the cursor goes below the last row that shows anything.
TEST(RendererTest, HandBackBelowTheLastRowInUse) {
    Renderer renderer;
    EXPECT_EQ(renderer.lastRowInUse(), -1);
    EXPECT_EQ(renderer.handBack(), "\x1b[0m\x1b[?25h");  // nothing drawn: only the reset
    Screen screen;
    renderer.refresh(screen);
    EXPECT_EQ(renderer.handBack(), "\x1b[0m\x1b[?25h\x1b[H");
    screen.at(7, 40) = {'X', 7};
    screen.at(9, 1) = {255, 7};  // the no-break space shows nothing
    screen.row = 12;
    renderer.refresh(screen);
    EXPECT_EQ(renderer.lastRowInUse(), 7);
    EXPECT_EQ(renderer.handBack(), "\x1b[0m\x1b[?25h\x1b[7H\n");
    // The terminal's rows, not the model's: rows 6 to 10 in view.
    renderer.setSize(5, 80);
    screen.row = 10;
    renderer.refresh(screen);
    EXPECT_EQ(renderer.lastRowInUse(), 2);
}

// The last refresh of a run: where nothing shows on black (the screen cleared at the end),
// the terminal is cleared in its own colours; any text, or another background, keeps
// its colours as every other refresh does.
TEST(RendererTest, ABlankLastRefreshLeavesTheTerminalsOwnBackground) {
    struct Case {
        const char* what;
        bool monochrome;
        std::uint8_t blankAttr;  // the model cleared in this attribute
        int row, column;         // with the cursor here
        const char* bytes;
    } cases[] = {
        {"cleared", false, 0x07, 1, 1, "\x1b[0m\x1b[H\x1b[2J\x1b[?25h"},
        {"cleared, the cursor on", false, 0x0F, 3, 7, "\x1b[0m\x1b[H\x1b[2J\x1b[3;7H\x1b[?25h"},
        {"cleared on blue", false, 0x17, 1, 1, "\x1b[44m\x1b[H\x1b[2J\x1b[0m\x1b[?25h"},
        {"monochrome", true, 0x07, 1, 1, "\x1b[H\x1b[2J\x1b[0m\x1b[?25h"},
    };
    for (const Case& c : cases) {
        Renderer renderer(c.monochrome ? monochromeStyle() : TerminalStyle{});
        Screen screen;
        test::print(screen, 5, 1, "PLEASE WAIT...", 0x8F);
        renderer.refresh(screen);
        renderer.noteClear();
        for (auto& cell : screen.cells) cell = {32, c.blankAttr};
        screen.row = c.row;
        screen.column = c.column;
        EXPECT_EQ(renderer.lastRefresh(screen), c.bytes) << c.what;
    }
    // The clearing already drawn in black: cleared again, in the terminal's colours.
    Drawn d;
    EXPECT_EQ(d.renderer.lastRefresh(d.screen), "\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
    // A refresh with text: its cells and colours, then the reset, as ever.
    Drawn text;
    text.screen.at(1, 1) = {'X', 0x0F};
    text.screen.column = 2;
    EXPECT_EQ(text.renderer.lastRefresh(text.screen), "\x1b[97mX\x1b[0m\x1b[?25h");
    // Nothing in view on a small terminal: the refresh looks at the part in view.
    Renderer small;
    small.setSize(10, 80);
    Screen lower;
    lower.at(20, 1) = {'Y', 7};
    EXPECT_EQ(small.lastRefresh(lower), "\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
}

// On a terminal of 8 colours, random refreshes show the model with bright as bold.
TEST(RendererTest, RandomRefreshesOnEightColours) {
    TerminalStyle eight;
    eight.caps.brightColours = false;
    std::mt19937 random(11);
    Screen screen;
    Renderer renderer(eight);
    FakeTerminal t(25, 80);
    for (int step = 0; step < 60; ++step) {
        if (random() % 10 == 0) {
            renderer.noteClear();
            for (auto& cell : screen.cells) cell = {32, static_cast<std::uint8_t>(random() % 128)};
        }
        for (int k = static_cast<int>(random() % 200); k > 0; --k) {
            auto& cell = screen.cells[random() % screen.cells.size()];
            cell.ch = static_cast<std::uint8_t>(random() % 4 == 0 ? 32 : 33 + random() % 94);
            cell.attr = static_cast<std::uint8_t>(random() % 256);
        }
        screen.row = 1 + static_cast<int>(random() % 25);
        screen.column = 1 + static_cast<int>(random() % 80);
        t.apply(renderer.refresh(screen));
        ASSERT_NO_FATAL_FAILURE(t.expectShows(screen, false, true)) << "step " << step;
    }
}

// Random changes, clearings and resizes, in colour and in monochrome: after every refresh
// the terminal shows the model, never beyond its own size.
TEST(RendererTest, RandomRefreshesShowTheModel) {
    const std::pair<int, int> sizes[] = {{25, 80}, {20, 60}, {30, 100}, {1, 1}, {25, 79}};
    std::mt19937 random(7);
    for (bool monochrome : {false, true})
        for (auto [rows, columns] : sizes) {
            Screen screen;
            Renderer renderer(monochrome ? monochromeStyle() : TerminalStyle{});
            renderer.setSize(rows, columns);
            FakeTerminal t(rows, columns);
            for (int step = 0; step < 60; ++step) {
                int kind = static_cast<int>(random() % 10);
                if (kind == 0) {
                    renderer.noteClear();
                    std::uint8_t attr = static_cast<std::uint8_t>(random() % 128);
                    for (auto& cell : screen.cells) cell = {32, attr};
                } else if (kind == 1) {
                    renderer.invalidate();
                }
                int changes = static_cast<int>(random() % 200);
                for (int k = 0; k < changes; ++k) {
                    auto& cell = screen.cells[random() % screen.cells.size()];
                    cell.ch = static_cast<std::uint8_t>(random() % 4 == 0 ? 32 : random() % 256);
                    cell.attr = static_cast<std::uint8_t>(random() % 256);
                }
                screen.row = 1 + static_cast<int>(random() % 25);
                screen.column = 1 + static_cast<int>(random() % 80);
                t.apply(renderer.refresh(screen));
                ASSERT_NO_FATAL_FAILURE(t.expectShows(screen, monochrome))
                    << rows << "x" << columns << " step " << step
                    << (monochrome ? " monochrome" : "");
                EXPECT_EQ(renderer.refresh(screen), "");
            }
        }
}

}  // namespace
}  // namespace kel
