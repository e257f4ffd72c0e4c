#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "flag/flag.h"
#include "tests/support/expected_screen.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::blinkingWhite;
using test::ExpectedScreen;
using test::grey;
using test::TestHost;
using test::white;

// Integer division drops the fraction, as in 1193180 / 400 = 2982, and alarmsOf compares with ==.
// A tone is recognised only if its expected divisor is truncated in the same way.
constexpr std::uint16_t flashDivisor = 1193180 / 400;  // the sweep's first tone
constexpr std::uint16_t immediateDivisor = 1193180 / 900;
constexpr std::uint16_t priorityDivisor = 1193180 / 600;

// Returns the exit code: 0 after a finished move and also after a panel, 255 after the failure
// report. A test that expects a move must therefore look at the traffic file too.
int runFlag(TestHost& host, const std::vector<std::string>& arguments) {
    return host.run(flagProgram, arguments, flagModule);
}

// The precedences whose alarms sounded, in order, read from the tone log: a Flash cycle
// is the 31-tone sweep, an Immediate cycle 900 then 630 Hz, a Priority cycle 600 Hz then
// the 30000 Hz pause, three to an alarm. Cycles of Flash or Immediate belong to one
// alarm while they follow each other without a gap.
std::vector<char> alarmsOf(const TestHost& host) {
    std::vector<char> alarms;
    const double step = 2048.0 / 1193180;
    const auto& tones = host.tones;
    // No kind equals 0 and no tone starts before -1, so the first cycle in the log always opens a
    // new alarm.
    char last = 0;
    int priorityCycles = 0;
    double lastEnd = -1;
    // A cycle is recognised by its first two tones together, so the loop needs a pair to look at;
    // i then moves on by whole cycles.
    for (std::size_t i = 0; i + 1 < tones.size();) {
        std::uint16_t first = tones[i].divisor, second = tones[i + 1].divisor;
        char kind;
        std::size_t length;
        // 400 Hz followed by 420 Hz. Steps of 20 Hz up to the closing 1000 Hz make (1000 - 400) /
        // 20 + 1 = 31 tones.
        if (first == flashDivisor && second == 1193180 / 420) {
            kind = 'Z', length = 31;
        } else if (first == immediateDivisor && second == 1193180 / 630) {
            kind = 'O', length = 2;
        } else if (first == priorityDivisor && second == 39) {
            // 1193180 / 30000 is 39 after truncation.
            kind = 'P', length = 2;
        } else {
            // The length of an unknown cycle is not known either, so reading stops here. The '?'
            // makes the comparison with the expected alarms fail instead of hiding the stray
            // tones.
            alarms.push_back('?');
            break;
        }
        // The small margin keeps rounding in the sums of step times from passing for a gap between
        // cycles that follow back to back.
        bool gap = tones[i].start > lastEnd + 1e-9;
        if (kind == 'P') {
            // The count runs over the whole log, and cycles 0, 3, 6 and so on open an alarm. Three
            // Priority lines give 18 tones, or 9 cycles, and so three letters. Gaps play no part
            // here.
            if (priorityCycles++ % 3 == 0) alarms.push_back('P');
        } else if (kind != last || gap) {
            // Five sweeps back to back give one 'Z'. A second Flash alarm is told apart by the
            // silence of the wait between them.
            alarms.push_back(kind);
        }
        last = kind;
        i += length;
        // i already points past the cycle, so i - 1 is its last tone; the end is that tone's start
        // plus its length in player steps.
        lastEnd = tones[i - 1].start + tones[i - 1].steps * step;
    }
    return alarms;
}

// Every panel of flag, cell for cell as the key wait finds it; each chimes, waits for a
// key and clears the screen.
TEST(FlagPanels, EachPanelCellForCell) {
    struct Case {
        std::string label;
        std::function<void(TestHost&)> setup;
        std::vector<std::string> arguments;
        std::function<void(ExpectedScreen&)> expect;
        std::function<void(const TestHost&)> check;  // what else the run must leave
    };
    auto syntax = [](ExpectedScreen& expected) {
        expected.put(7, 31, "NO MESSAGE NUMBER", white)
            .frame(6, 25, 8, 55)
            .put(10, 5, "SYNTAX ERROR---")
            .put(12, 1, "          CORRECT SYNTAX:   ")
            .put(12, 29, "FLAG <number>", white)
            .put(14, 1, "              WHERE <number> IS THE KELMOR FILE NUMBER.")
            .put(16, 1, "Strike any Key.....");
    };
    auto syntaxRun = [](const TestHost& host) {
        EXPECT_EQ(host.tones.size(), 6u);                  // the chime
        EXPECT_EQ(test::trimmedRow(host.screen, 16), "");  // cleared after the key
        EXPECT_EQ(host.listing(), (std::vector<std::string>{"EXCH", "FLG.PRM", "TFC"}));
    };
    auto parameterFile = [](ExpectedScreen& expected) {
        expected.put(10, 33, "FLG.PRM NOT FOUND", white)
            .frame(9, 28, 11, 54)
            .put(14, 1, "CHECK SOFTWARE INSTALLATION!!", white)
            .put(15, 1, "THE FOLLOWING FILES MUST BE IN THE SAME SUBDIRECTORY AS 'TRENDAL.EXE':")
            .put(16, 1, "        FLG.PRM")
            .put(17, 1, "        FLAG.BAT")
            .put(18, 1, "        KVT.BAT")
            .put(19, 1, "        #FLAG.EXE")
            .put(20, 1, "        #KVT.EXE")
            .put(22, 1, "Strike any Key.....");
    };
    // "\M42.M$" is 7 characters: an exchange directory of 42 makes a path of 49, more
    // than the 48 after which the words go to the next row.
    auto messageNotFound = [](std::string exchange, int textRow) {
        std::string path = exchange + "\\M42.M$";
        return [=](ExpectedScreen& expected) {
            expected.put(10, 33, "FILE NOT FOUND ", white)
                .frame(9, 25, 11, 55)
                .put(14, 1, path, white)
                .put(textRow, textRow == 14 ? static_cast<int>(path.size()) + 1 : 1,
                     " NOT FOUND, CHECK MESSAGE NUMBER")
                .put(textRow + 2, 1, "Strike any Key.....");
        };
    };
    auto installWith = [](std::string exchange) {
        return [=](TestHost& host) { host.install("TFC", exchange); };
    };
    auto moved = [](std::string traffic) {
        return [=](TestHost& host) {
            host.install(traffic);
            host.writeFile("EXCH/M42.M$", "DE X\r\n");
            host.writeFile(traffic + "/&KE42", "moved before\r\n");
        };
    };
    auto alreadyMoved = [](std::string traffic) {
        std::string path = traffic + "\\&KE42";
        bool wraps = path.size() > 62;
        return [=](ExpectedScreen& expected) {
            expected.put(8, 26, "FILE HAS ALREADY BEEN MOVED", white)
                .frame(7, 20, 9, 60)
                .put(12, 5, "IF YOU WISH TO MOVE THE FILE AGAIN, YOU MUST FIRST DELETE THE FILE")
                .put(14, 1, path, white)
                .put(wraps ? 15 : 14, wraps ? 1 : static_cast<int>(path.size()) + 1,
                     " AND RERUN 'FLAG'.")
                .put(wraps ? 18 : 17, 1, "Strike any Key.....");
        };
    };
    auto untouched = [](std::string traffic) {
        return [=](const TestHost& host) {
            EXPECT_EQ(host.readFile(traffic + "/&KE42"), "moved before\r\n") << traffic;
        };
    };
    auto installed = [](TestHost& host) { host.install(); };
    auto nothing = [](TestHost&) {};
    auto noCheck = [](const TestHost&) {};
    const std::string longTraffic(60, 'T');
    std::vector<Case> cases = {
        {"no argument", installed, {}, syntax, syntaxRun},
        {"blank argument", installed, {"   "}, syntax, syntaxRun},
        {"no FLG.PRM, no argument", nothing, {}, parameterFile, noCheck},
        {"no FLG.PRM", nothing, {"42"}, parameterFile, noCheck},
        {"message missing", installWith("EXCH"), {"42"}, messageNotFound("EXCH", 14), noCheck},
        {"message path of 48",
         installWith(std::string(41, 'E')),
         {"42"},
         messageNotFound(std::string(41, 'E'), 14),
         noCheck},
        {"message path of 49",
         installWith(std::string(42, 'E')),
         {"42"},
         messageNotFound(std::string(42, 'E'), 15),
         noCheck},
        {"already moved", moved("TFC"), {"42"}, alreadyMoved("TFC"), untouched("TFC")},
        {"already moved, long path",
         moved(longTraffic),
         {"42"},
         alreadyMoved(longTraffic),
         untouched(longTraffic)},
    };
    for (const Case& c : cases) {
        TestHost host;
        c.setup(host);
        host.typeAhead("x");
        EXPECT_EQ(runFlag(host, c.arguments), 0) << c.label;
        ASSERT_EQ(host.keyWaits.size(), 1u) << c.label;
        ExpectedScreen expected;
        c.expect(expected);
        EXPECT_EQ(expected.differences(host.keyWaits[0]), "") << c.label;
        c.check(host);

        // With the input run out (standard input from /dev/null) the key wait ends the
        // program at once, the panel left on the screen.
        TestHost exhausted;
        exhausted.inputTerminal = false;
        c.setup(exhausted);
        EXPECT_EQ(runFlag(exhausted, c.arguments), 0) << c.label;
        EXPECT_EQ(expected.differences(exhausted.screen), "") << c.label << ", input run out";
    }
}

TEST(FlagStartUp, ShortParameterFileAndOverflowEndInTheFailureReport) {
    struct Case {
        std::string parameters;
        std::string argument;
        std::string message;
    };
    // The parameter file needs three lines, so two run out at the third. The other cases lie just
    // outside or well beyond the 16-bit range of -32768 to 32767.
    for (const Case& c : {Case{"A\r\nB\r\n", "42", "Input past end of file"},
                          Case{"A\r\nTFC\r\nEXCH\r\n", "40000", "Overflow"},
                          Case{"A\r\nTFC\r\nEXCH\r\n", "-32769", "Overflow"}}) {
        TestHost host;
        host.outputTerminal = false;
        host.writeFile("FLG.PRM", c.parameters);
        EXPECT_EQ(runFlag(host, {c.argument}), 255);
        EXPECT_EQ(host.output.find("\n" + c.message +
                                   " in line No line number in module FLAG     at address "),
                  0u)
            << host.output;
    }
}

TEST(FlagStartUp, PathsFromTheArgument) {
    struct Case {
        std::string argument, messageFile, trafficFile;
    };
    // The message file takes the argument's text, in capitals and without leading spaces; the
    // traffic file takes its numeric value. So "007" reads M007.M$ but writes &KE7, and "abc"
    // counts as 0. The sign is dropped, and halves round to the even number: 2.5 gives 2, 3.5
    // gives 4.
    for (const Case& c : {Case{"42", "M42.M$", "&KE42"}, Case{"007", "M007.M$", "&KE7"},
                          Case{"42abc", "M42ABC.M$", "&KE42"}, Case{"abc", "MABC.M$", "&KE0"},
                          Case{"-5", "M-5.M$", "&KE5"}, Case{"2.5", "M2.5.M$", "&KE2"},
                          Case{"3.5", "M3.5.M$", "&KE4"}, Case{" 12 ", "M12 .M$", "&KE12"}}) {
        TestHost host;
        host.install();
        host.writeFile("EXCH/" + c.messageFile, "DE X\r\n");
        EXPECT_EQ(runFlag(host, {c.argument}), 0) << c.argument;
        EXPECT_TRUE(host.exists("TFC/" + c.trafficFile)) << c.argument;
    }
}

TEST(FlagMove, MovingScreen) {
    // The arrow ends in column 42, so 38 characters would fill the row to column 80; 39 is the
    // first length that moves down.
    for (std::string traffic : {std::string("TFC"), std::string(39, 'T')}) {
        TestHost host;
        host.install(traffic);
        host.writeFile("EXCH/M42.M$", "DE X\r\n");
        EXPECT_EQ(runFlag(host, {"42"}), 0);
        ASSERT_FALSE(host.clearings.empty());
        ExpectedScreen expected;
        expected.put(8, 29, "MOVING KELMOR MESSAGE ")
            .blanks(10, 1, 27, white)
            .put(10, 28, "NR 42", white)
            .blanks(10, 33, 4, blinkingWhite)
            .put(10, 37, std::string(4, static_cast<char>(205)) + "> ", blinkingWhite)
            // A directory longer than 38 characters does not fit after the arrow.
            .put(traffic.size() > 38 ? 11 : 10, traffic.size() > 38 ? 1 : 43, traffic, white)
            .put(14, 34, "PLEASE WAIT... ", white);
        EXPECT_EQ(expected.differences(host.clearings.back()), "") << traffic;
    }
}

TEST(FlagMove, WorkedExampleBytesAlarmsAndTimes) {
    TestHost host;
    host.install();
    host.timeOfDay = 36000;  // 10:00:00.00
    host.writeFile("EXCH/M42.M$",
                   "HEADER\r\nDE STATION\r\nPP 123\r\n\r\nTEXT\r\nNNNN\r\nDE STATION NR 7\r\nZZ "
                   "045\r\nNNNN\r\n");
    EXPECT_EQ(runFlag(host, {"42"}), 0);
    // HEADER is dropped, the blank line after PP 123 vanishes, and each NNNN gains four empty
    // lines. The second DE line gets its marker because it holds " NR ", the first because it is
    // the first.
    EXPECT_EQ(host.readFile("TFC/&KE42"),
              "*** \r\nDE STATION\r\nPP 123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n*** \r\nDE STATION "
              "NR 7\r\n"
              "ZZ 045\r\n\r\n\r\n\r\n\r\nNNNN\r\n");
    EXPECT_EQ(host.readFile("EXCH/M42.M$").substr(0, 6), "HEADER");
    EXPECT_EQ(host.listing(),
              (std::vector<std::string>{"EXCH", "EXCH/M42.M$", "FLG.PRM", "TFC", "TFC/&KE42"}));

    // Worked out from the tone and wait rules (each call of sound returns when the tone
    // before it is down to its last player step):
    // - the Priority alarm starts at 0; its sixth call returns at 989 steps, about
    //   1.698 s; its one-second wait reads 36001.69 and waits for 36003, flag's own for
    //   36004;
    // - the Flash alarm starts at 4.000 s (36004); each sweep is 350 steps; after its
    //   fifth sweep the rounded clock reads 36007, three on from its start: it returns
    //   at once, about 6.975 s; flag's one-second wait then runs to 36008;
    // - the three-second wait at the end runs to 36011: the screen is cleared at 11 s.
    const double step = 2048.0 / 1193180;
    ASSERT_EQ(host.tones.size(), 6u + 5 * 31);
    EXPECT_EQ(host.tones[0].divisor, priorityDivisor);
    EXPECT_EQ(host.tones[0].start, 0);
    EXPECT_EQ(host.tones[1].divisor, 39);  // the 30000 Hz pause
    // The five tones before this one add up to 990 steps, about 1.699 s. This start depends on
    // steps alone, so the tolerance is tighter than for starts that follow a clock wait.
    EXPECT_NEAR(host.tones[5].start, 5 * 198 * step, 1e-9);
    EXPECT_EQ(host.tones[6].divisor, flashDivisor);
    EXPECT_NEAR(host.tones[6].start, 4.0, 1e-4);
    EXPECT_NEAR(host.tones[6 + 31].start, 4.0 + 350 * step, 1e-4);  // sweeps back to back
    EXPECT_EQ(host.tones.back().divisor, 1193180 / 1000);
    EXPECT_NEAR(host.now(), 11.0, 1e-4);
    EXPECT_EQ(alarmsOf(host), (std::vector<char>{'P', 'Z'}));

    ASSERT_FALSE(host.clearings.empty());
    const Screen& moving = host.clearings.back();
    // The reports have fixed rows: Flash stands on row 1 although Priority sounded first, and row
    // 2 stays empty as no Immediate alarm occurred.
    EXPECT_EQ(test::trimmedRow(moving, 1), "FILE CONTAINS FLASH MESSAGE(S)");
    EXPECT_EQ(test::trimmedRow(moving, 2), "");
    EXPECT_EQ(test::trimmedRow(moving, 3), "FILE CONTAINS PRIORITY MESSAGE(S)");
    // Column 15 is the F of FLASH, column 20 the space after it, so only the precedence word
    // blinks.
    EXPECT_EQ(moving.at(1, 15).attr, blinkingWhite);
    EXPECT_EQ(moving.at(1, 20).attr, white);
    EXPECT_EQ(test::trimmedRow(host.screen, 1), "");  // cleared at the end
}

TEST(FlagMove, LinesAndWhatEachGives) {
    struct Case {
        std::string line;
        std::string written;
        std::optional<char> alarm;
    };
    const std::string empties = "\r\n\r\n\r\n\r\n";
    // An alarm needs a capital pair such as "ZZ" or "Z " and a number from the fourth character on
    // that does not round to 0, so "ZZ 0.4" is silent. Blank means spaces only: a tab is copied.
    // NNNN counts as a prefix, while " NR " needs both its spaces.
    std::vector<Case> cases = {
        {"ZZ ABC", "ZZ ABC\r\n", {}},
        {"ZZ 000", "ZZ 000\r\n", {}},
        {"ZZ 0.4", "ZZ 0.4\r\n", {}},
        {"ZZ 001", "ZZ 001\r\n", 'Z'},
        {"Z  12", "Z  12\r\n", 'Z'},
        {"OO 5", "OO 5\r\n", 'O'},
        {"OO X7", "OO X7\r\n", {}},
        {"O X7", "O X7\r\n", 'O'},  // column 3 is not looked at
        {"PP 123", "PP 123\r\n", 'P'},
        {"pp 123", "pp 123\r\n", {}},
        {"RR 123", "RR 123\r\n", {}},
        {"P", "P\r\n", {}},
        // A value beyond a 16-bit integer counts as not zero and stops nothing.
        {"ZZ 9E9", "ZZ 9E9\r\n", 'Z'},
        {"PP 5D7", "PP 5D7\r\n", 'P'},
        {"ABC1E5", "ABC1E5\r\n", {}},
        {"DE X NR 5", "*** \r\nDE X NR 5\r\n", {}},
        {"DE X NR", "DE X NR\r\n", {}},
        {"DEX NR 5", "DEX NR 5\r\n", {}},
        {"   ", "", {}},
        {"", "", {}},
        {"\t", "\t\r\n", {}},
        {"NNNN", empties + "NNNN\r\n", {}},
        {"NNNNX", empties + "NNNNX\r\n", {}},
        {"NNN", "NNN\r\n", {}},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.install();
        // The leading DE line puts the tested line inside the copied part. It holds " NR " as
        // well, yet gets a single marker.
        host.writeFile("EXCH/M1.M$", "DE FIRST NR 1\r\n" + c.line + "\r\n");
        EXPECT_EQ(runFlag(host, {"1"}), 0) << c.line;
        EXPECT_EQ(host.readFile("TFC/&KE1"), "*** \r\nDE FIRST NR 1\r\n" + c.written) << c.line;
        std::vector<char> expected;
        if (c.alarm) expected.push_back(*c.alarm);
        EXPECT_EQ(alarmsOf(host), expected) << c.line;
    }
}

TEST(FlagMove, LinesBeforeTheFirstDeLineAreNeitherCopiedNorTested) {
    TestHost host;
    host.install();
    // ZZ 123 would sound a Flash alarm if it were tested, and DEX lacks the space that makes a DE
    // line.
    host.writeFile("EXCH/M1.M$", "ZZ 123\r\nDEX\r\nDE ONE\r\nPP 1\r\nPP 2\r\nPP 3\r\n");
    EXPECT_EQ(runFlag(host, {"1"}), 0);
    EXPECT_EQ(host.readFile("TFC/&KE1"), "*** \r\nDE ONE\r\nPP 1\r\nPP 2\r\nPP 3\r\n");
    EXPECT_EQ(alarmsOf(host), (std::vector<char>{'P', 'P', 'P'}));
}

TEST(FlagMove, AnEmptyTrafficFileIsReplaced) {
    TestHost host;
    host.install();
    host.writeFile("EXCH/M42.M$", "DE X\r\n");
    host.writeFile("TFC/&KE42", "");
    EXPECT_EQ(runFlag(host, {"42"}), 0);
    EXPECT_EQ(host.readFile("TFC/&KE42"), "*** \r\nDE X\r\n");
}

TEST(FlagMove, FailuresLeaveNoTrafficFileAndTheMessageCanBeMovedAgain) {
    struct Case {
        std::string message;
        bool trafficDirectory;
        std::string report;
    };
    // Without a DE line the search reads past the end of the message; without the traffic
    // directory the output cannot be created.
    for (const Case& c : {Case{"HEADER\r\nNO DE LINE\r\n", true, "Input past end of file"},
                          Case{"DE X\r\n", false, "Path not found"}}) {
        TestHost host;
        host.outputTerminal = false;
        host.writeFile("FLG.PRM", "A\r\nTFC\r\nEXCH\r\n");
        host.makeDirectory("EXCH");
        if (c.trafficDirectory) host.makeDirectory("TFC");
        host.writeFile("EXCH/M42.M$", c.message);
        EXPECT_EQ(runFlag(host, {"42"}), 255);
        EXPECT_EQ(host.output.find("\n" + c.report + " in line"), 0u) << host.output;
        EXPECT_FALSE(host.exists("TFC/&KE42"));
        EXPECT_EQ(host.readFile("EXCH/M42.M$"), c.message);
        if (c.trafficDirectory) {
            // The four entries are EXCH, the message, FLG.PRM and TFC.
            EXPECT_EQ(host.listing().size(), 4u);  // no temporary file either
        }
    }
}

TEST(FlagMove, RunsToItsEndWithoutAKeyboard) {
    TestHost host;
    host.install();
    host.inputTerminal = false;  // standard input from /dev/null
    host.writeFile("EXCH/M42.M$", "DE X\r\nZZ 1\r\nOO 1\r\nPP 1\r\nNNNN\r\n");
    EXPECT_EQ(runFlag(host, {"42"}), 0);
    EXPECT_EQ(host.readFile("TFC/&KE42"),
              "*** \r\nDE X\r\nZZ 1\r\nOO 1\r\nPP 1\r\n\r\n\r\n\r\n\r\nNNNN\r\n");
    EXPECT_EQ(alarmsOf(host), (std::vector<char>{'Z', 'O', 'P'}));
}

TEST(FlagMove, OddBytesAreMovedByTheRulesAtAnyBlockSize) {
    using namespace std::string_literals;
    // The s suffix keeps the text beyond the NUL. The literal is split after \x1a because the a of
    // "after" would otherwise be read as another hex digit.
    const std::string message =
        "junk\x01\x02\r\nDE \0A\r\nB\nC\rD\r\n\x1a"
        "after the mark\r\n"s;
    // Small blocks split pairs such as CR LF between two reads, and 65536 holds the whole message;
    // the result must not differ. The NUL is dropped, a lone LF stays inside its line, a lone CR
    // ends one, and nothing after the 1Ah byte is read.
    for (std::size_t block : {1, 2, 5, 65536}) {
        TestHost host;
        host.install();
        host.block = block;
        host.writeFile("EXCH/M1.M$", message);
        EXPECT_EQ(runFlag(host, {"1"}), 0);
        EXPECT_EQ(host.readFile("TFC/&KE1"), "*** \r\nDE A\r\nB\nC\r\nD\r\n") << block;
    }
}

}  // namespace
}  // namespace kel
