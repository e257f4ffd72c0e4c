#include <gtest/gtest.h>

#include "common/console.h"
#include "common/sound.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::ProgramRun;
using test::rowText;
using test::TestHost;
using test::trimmedRow;

TEST(Printing, FitRuleWrapAndLineEnds) {
    ProgramRun run([] {
        locate(8, 29);
        // From column 29 to column 80 there is room for 52 characters, so 53 are one too many and
        // the whole text moves to the next row.
        printText(Text(53, 'A'));  // does not fit: starts on row 9
        int afterFit = cursorRow();
        locate(3, 1);
        printLine(Text(80, 'B'));  // 80 characters and a line end advance one row
        printText("C");
        locate(5, 80);
        printText("D");  // pending wrap: the cursor stays in column 80
        // cursorRow counts the pending wrap: it gives row 6, where the next character will go,
        // although nothing has been printed there yet.
        int pendingRow = cursorRow();
        printText("E");
        printLine("");
        printText("end");
        Runtime& rt = runtime();
        EXPECT_EQ(afterFit, 9);
        EXPECT_EQ(pendingRow, 6);
        EXPECT_EQ(rt.screen.row, 7);
        EXPECT_EQ(rt.screen.column, 4);
    });
    const Screen& s = run.screen();
    EXPECT_EQ(trimmedRow(s, 8), "");
    EXPECT_EQ(trimmedRow(s, 9), Text(53, 'A'));
    EXPECT_EQ(trimmedRow(s, 3), Text(80, 'B'));
    EXPECT_EQ(trimmedRow(s, 4), "C");
    EXPECT_EQ(s.at(5, 80).ch, 'D');
    EXPECT_EQ(trimmedRow(s, 6), "E");
    EXPECT_EQ(trimmedRow(s, 7), "end");
}

TEST(Printing, LongTextAtColumnOneAndTextsOf256) {
    ProgramRun run([] {
        locate(2, 1);
        printText(Text(100, 'x'));  // at column 1: no line end first
        locate(10, 1);
        // 256 characters are three full rows, 10 to 12, and 16 more on row 13.
        printText(Text(256, 'y'));  // 256 or more: still none at column 1
        locate(20, 5);
        printText(Text(1, 'z'));
    });
    const Screen& s = run.screen();
    EXPECT_EQ(trimmedRow(s, 2), Text(80, 'x'));
    EXPECT_EQ(trimmedRow(s, 3), Text(20, 'x'));
    EXPECT_EQ(trimmedRow(s, 10), Text(80, 'y'));
    EXPECT_EQ(trimmedRow(s, 13), Text(16, 'y'));
}

TEST(Printing, ScrollsRowsOneTo24AndNeverRow25) {
    ProgramRun run([] {
        locate(25, 1);
        printText("bottom");
        locate(1, 1);
        printLine("first");
        printLine("second");
        locate(24, 1);
        printLine("last");  // rows 1 to 24 scroll; the cursor stays on row 24
        EXPECT_EQ(runtime().screen.row, 24);
        locate(25, 10);
        printLine("!");  // a line end on row 25 scrolls too and goes to row 24
        EXPECT_EQ(runtime().screen.row, 24);
    });
    const Screen& s = run.screen();
    EXPECT_EQ(trimmedRow(s, 1), "");  // "second" has scrolled away twice
    // Two line ends have scrolled the screen, so this text went from row 24 to 23 and then to 22,
    // while row 25 stayed in place.
    EXPECT_EQ(trimmedRow(s, 22), "last");
    EXPECT_EQ(trimmedRow(s, 25), "bottom   !");
    EXPECT_EQ(trimmedRow(s, 24), "");
}

TEST(Printing, ControlCodesActAndOtherCodesShowGlyphs) {
    ProgramRun run([] {
        locate(3, 3);
        printText("a\tb");  // tab to column 9
        // The literal is split because c is a hex digit and would otherwise become part of the
        // escape before it.
        printText(
            "\x1c\x1c"
            "c");  // right twice
        // The u lands on row 4, column 5, and leaves the cursor at column 6; one down and two left
        // lead to row 5, column 4, for the d.
        locate(5, 5);
        printText(
            "\x1e"
            "u\x1f\x1d\x1d"
            "d");  // up, down, left
        locate(7, 1);
        printText(Text("\x01\x08\x1b\x7f\xff", 5));
        locate(10, 10);
        printText(
            "x\x0b"
            "h");  // home
        locate(12, 1);
        // A carriage return and a line feed each make a full line end, so q and r both start at
        // column 1 of a new row.
        printText("p\rq\nr");
    });
    const Screen& s = run.screen();
    EXPECT_EQ(trimmedRow(s, 3), "  a     b  c");
    EXPECT_EQ(s.at(4, 5).ch, 'u');
    EXPECT_EQ(s.at(5, 4).ch, 'd');
    // Each of these codes fills one cell, even backspace and escape, which a terminal would act on
    // instead of showing.
    EXPECT_EQ(rowText(s, 7).substr(0, 5), Text("\x01\x08\x1b\x7f\xff", 5));
    EXPECT_EQ(s.at(1, 1).ch, 'h');
    EXPECT_EQ(trimmedRow(s, 12), "p");
    EXPECT_EQ(trimmedRow(s, 13), "q");
    EXPECT_EQ(trimmedRow(s, 14), "r");
}

TEST(Printing, FormFeedClearsAndBellWaitsForTheToneThenBeeps) {
    ProgramRun run([] {
        printText("gone");
        // One tick makes 22 + 11 = 33 steps, which is when the beep may start.
        sound(500, 1);
        printText(
            "\x0c"
            "kept\x07");
    });
    EXPECT_EQ(trimmedRow(run.screen(), 1), "kept");
    ASSERT_EQ(run.host.tones.size(), 2u);
    // The beep starts only when the tone before has ended.
    EXPECT_NEAR(run.host.tones[1].start, 33 * playerStep, 1e-9);
}

// A foreground from 16 up sets the blink bit, 128: 23 is 16 + 7 and gives 128 + 7 = 135. The
// background keeps only its low three bits, so 9 counts as 1 and 14 on 9 gives 0x1e; 16 on 15 is
// blinking black on 7, or 0xf0.
TEST(Colours, AttributesAsThePcComputesThem) {
    struct Case {
        int foreground, background, attribute;
    };
    for (Case c : {Case{7, 0, 7}, Case{15, 0, 15}, Case{23, 0, 135}, Case{31, 0, 143},
                   Case{4, 1, 0x14}, Case{14, 9, 0x1e}, Case{16, 15, 0xf0}}) {
        ProgramRun run([c] {
            setColor(c.foreground, c.background);
            printText("X");
        });
        EXPECT_EQ(run.screen().at(1, 1).attr, c.attribute)
            << c.foreground << " on " << c.background;
    }
}

// Each call has one argument just outside its range, or, for drawFrame, equal left and right
// columns. The run must end with exit code 255, and since the output is no terminal, the failure
// report can be searched for in host.output.
TEST(Console, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
    std::vector<void (*)()> calls = {
        [] { locate(0, 1); },    [] { locate(26, 1); },
        [] { locate(1, 81); },   [] { setColor(32, 0); },
        [] { setColor(7, 16); }, [] { setColor(-1, 0); },
        [] { charText(256); },   [] { repeatChar(-1, 65); },
        [] { blanks(-1); },      [] { drawFrame(5, 10, 6, 10); },
    };
    for (auto call : calls) {
        TestHost host;
        host.outputTerminal = false;
        EXPECT_EQ(host.run(call, {}, "TEST"), 255);
        EXPECT_NE(host.output.find("Illegal function call in line"), std::string::npos)
            << host.output;
    }
}

TEST(TabTo, Table) {
    struct Case {
        int startColumn, n, endRow, endColumn;
    };
    // From row 5: n below 1 counts as 1; above 80 it is n mod 80 (0 counts as 1); a
    // cursor right of n makes a line end first.
    for (Case c : {Case{40, 28, 6, 28}, Case{1, 28, 5, 28}, Case{28, 28, 5, 28}, Case{10, 0, 6, 1},
                   Case{10, 85, 6, 5}, Case{10, 160, 6, 1}, Case{1, 90, 5, 10}}) {
        // Two cases traced: 85 becomes 5, which is left of column 10, so the cursor goes to row 6,
        // column 5; 90 becomes 10, which is right of column 1, so it stays on row 5.
        ProgramRun run([c] {
            locate(5, c.startColumn);
            setColor(15, 0);
            tabTo(c.n);
            EXPECT_EQ(runtime().screen.row, c.endRow) << c.startColumn << " " << c.n;
            EXPECT_EQ(runtime().screen.column, c.endColumn) << c.startColumn << " " << c.n;
        });
    }
    ProgramRun blanks([] {
        locate(5, 40);
        setColor(15, 0);
        tabTo(28);
    });
    // The tab prints real blanks in the current colour up to the column before its target; the
    // target cell itself is untouched and keeps attribute 7.
    for (int column = 1; column < 28; ++column) EXPECT_EQ(blanks.screen().at(6, column).attr, 15);
    EXPECT_EQ(blanks.screen().at(6, 28).attr, 7);
}

TEST(DrawFrame, CornersRunsSidesAndCursor) {
    ProgramRun run([] {
        locate(12, 30);
        setColor(14, 0);
        printText("in");
        setColor(23, 0);
        drawFrame(11, 23, 13, 46);
        // The cursor is left at the start of the row below the frame, wherever it stood before.
        EXPECT_EQ(runtime().screen.row, 14);
        EXPECT_EQ(runtime().screen.column, 1);
    });
    const Screen& s = run.screen();
    // 201, 187, 200 and 188 are the double-line corners, clockwise from the top left except that
    // the bottom left comes before the bottom right; 205 and 186 are the lines between them.
    EXPECT_EQ(s.at(11, 23).ch, 201);
    for (int column = 24; column <= 45; ++column) EXPECT_EQ(s.at(11, column).ch, 205);
    EXPECT_EQ(s.at(11, 46).ch, 187);
    EXPECT_EQ(s.at(12, 23).ch, 186);
    EXPECT_EQ(s.at(12, 46).ch, 186);
    EXPECT_EQ(s.at(13, 23).ch, 200);
    EXPECT_EQ(s.at(13, 46).ch, 188);
    EXPECT_EQ(s.at(11, 47).ch, 32);
    EXPECT_EQ(s.at(12, 24).ch, 32);  // the inside is neither cleared nor filled
    EXPECT_EQ(s.at(12, 30).ch, 'i');
    EXPECT_EQ(s.at(12, 30).attr, 14);
    EXPECT_EQ(s.at(11, 23).attr, 135);
}

TEST(DrawFrame, NarrowAndFlatFrames) {
    ProgramRun run([] {
        drawFrame(2, 10, 3, 20);  // no side rows
        drawFrame(5, 10, 7, 11);  // no horizontal runs
    });
    const Screen& s = run.screen();
    EXPECT_EQ(s.at(3, 10).ch, 200);
    // Columns 10 and 11 are the narrowest pair accepted, as equal columns are an illegal call; the
    // corners touch with nothing between them.
    EXPECT_EQ(s.at(5, 10).ch, 201);
    EXPECT_EQ(s.at(5, 11).ch, 187);
    EXPECT_EQ(s.at(6, 11).ch, 186);
    EXPECT_EQ(s.at(7, 11).ch, 188);
}

TEST(Chime, SixAlternatingTonesBackToBack) {
    ProgramRun run([] { chime(); });
    ASSERT_EQ(run.host.tones.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        // Even positions sound 500 Hz and odd ones 360 Hz; a tone is 33 steps, about 57 ms, so the
        // six take about a third of a second.
        EXPECT_EQ(run.host.tones[i].divisor, 1193180 / (i % 2 ? 360 : 500));
        EXPECT_EQ(run.host.tones[i].steps, 33u);
        EXPECT_NEAR(run.host.tones[i].start, 33.0 * static_cast<double>(i) * playerStep, 1e-9);
    }
}

TEST(WaitForKey, TakesOneKeyPlainOrExtended) {
    // An extended key is two characters, a zero and a code, and needs the explicit length because
    // the literal would otherwise end at the zero. Both must go as one key, or the poll after the
    // wait would find the semicolon instead of b.
    for (std::string key : {std::string("a"), std::string("\0;", 2)}) {
        TestHost host;
        host.typeAhead(key);
        host.typeAhead("b");
        host.run(
            [] {
                waitForKey();
                EXPECT_EQ(pollKey(), "b");
            },
            {}, "TEST");
        ASSERT_EQ(host.keyWaits.size(), 1u);
        EXPECT_EQ(trimmedRow(host.keyWaits[0], 1), "Strike any Key.....");
    }
}

TEST(WaitForKey, AnExhaustedInputEndsTheProgramWithTheScreenAsItStands) {
    TestHost host;
    host.inputTerminal = false;
    int code = host.run(
        [] {
            EXPECT_EQ(pollKey(), "");
            printLine("PANEL");
            waitForKey();
            printText("after");
        },
        {}, "TEST");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(trimmedRow(host.screen, 1), "PANEL");
    EXPECT_EQ(trimmedRow(host.screen, 2), "Strike any Key.....");
    EXPECT_EQ(host.keyWaits.size(), 1u);
}

}  // namespace
}  // namespace kel
