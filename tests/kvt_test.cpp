#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime.h"
#include "kvt/kvt.h"
#include "tests/support/expected_screen.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::blinkingWhite;
using test::ExpectedScreen;
using test::grey;
using test::TestHost;
using test::trimmedRow;
using test::white;

// Timer divisors of the tones that tell the alarms apart: the first tone of the Flash
// sweep (400 Hz), the second Immediate tone (630 Hz) and the second Priority tone (750 Hz).
constexpr std::uint16_t flashTone = 1193180 / 400;
// Integer division drops the fraction, so the three divisors are 2982, 1893 and 1590. The tests
// compare them for equality, which means that the program has to cut the fraction in the same way.
constexpr std::uint16_t immediateTone = 1193180 / 630;
constexpr std::uint16_t priorityTone = 1193180 / 750;

// Ends each line with CR LF, the last one too. An empty list gives an empty file, while a list
// with one empty text gives a file of one blank line.
Text fileOf(const std::vector<Text>& lines) {
    Text bytes;
    for (const Text& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A run of kvt on a test host installed with TFC and EXCH.
struct KvtRun {
    TestHost host;
    // Stays -1 until run has returned, a value that none of the tests expects from the program.
    int exitCode = -1;

    KvtRun() { host.install(); }
    // Has to come before run. A name other than the default must also be handed to run and to
    // transfer, as the header test does, because the three defaults are independent of each other.
    void traffic(const std::vector<Text>& lines, const Text& name = "&KE42") {
        host.writeFile("TFC/" + name, fileOf(lines));
    }
    int run(const std::vector<std::string>& arguments = {"&KE42"}) {
        exitCode = host.run(kvtProgram, arguments, kvtModule);
        return exitCode;
    }
    // The screen as it stood before the final clearing.
    const Screen& beforeEnd() const { return host.clearings.back(); }
    // The transfer file has the name of the traffic file with ".R" added, in EXCH instead of TFC.
    Text transfer(const Text& name = "&KE42") const { return host.readFile("EXCH/" + name + ".R"); }
    std::vector<std::uint16_t> divisors() const {
        std::vector<std::uint16_t> result;
        for (const auto& tone : host.tones) result.push_back(tone.divisor);
        return result;
    }
};

// Index of the first tone with this divisor, or -1.
int firstTone(const TestHost& host, std::uint16_t divisor) {
    // The tones are searched in the order they were recorded, so the index also tells which of two
    // alarms came first.
    for (std::size_t i = 0; i < host.tones.size(); ++i)
        if (host.tones[i].divisor == divisor) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------- panels

TEST(KvtPanels, EachPanelCellForCell) {
    // The directory has 58 characters and "\&KE42" adds 6. Put at column 25 like the shorter
    // paths, it would run to column 88 of an 80-column row, so its case expects it at row 16,
    // column 1.
    const Text longDirectory = "C:\\" + Text(55, 'T');  // path of 64 characters
    struct Case {
        const char* label;
        std::function<void(TestHost&)> setup;
        std::vector<std::string> arguments;
        std::function<void(ExpectedScreen&, const Screen& actual)> expect;
        int row, column;  // the cursor at the end; 0 when not looked at
        // How many entries host.clearings must hold after the run.
        std::size_t clearings;
    };
    auto missingName = [](ExpectedScreen& e, const Screen&) {
        e.put(12, 20, "DESTINATION FILE NAME OMITTED!!", white)
            .put(15, 1, "PROPER SYNTAX IS: ", grey)
            .put(15, 19, "  \"KVT <FILENAME>\"", white)
            .put(16, 1,
                 "   where <FILENAME> is the name of the traffic file to be moved to the KVT", grey)
            .frame(11, 18, 13, 52);
    };
    auto installation = [](ExpectedScreen& e, const Screen&) {
        e.put(12, 30, "FLG.PRM FILE NOT FOUND ", white)
            .frame(10, 20, 14, 60)
            .put(16, 1, "THE FILE 'KVT.BAT' MUST BE INSTALLED IN THE SAME SUBDIRECTORY", grey)
            .put(17, 1, "   AS 'TRENDAL.EXE'.  THIS SUBDIRECTORY MUST ALSO CONTAIN THE", grey)
            .put(18, 1, "   FILE 'FLG.PRM'.  RECHECK SOFTWARE INSTALLATION.", grey);
    };
    // The inner lambda captures by value because it is called long after this one has returned.
    // The hint stands two rows below the path and the cursor one row below the hint: a path on row
    // 15 gives 17 and 18, one on row 16 gives 18 and 19.
    auto trafficNotFound = [](Text path, int pathRow, int pathColumn) {
        return [=](ExpectedScreen& e, const Screen&) {
            e.put(12, 28, "FILE NOT FOUND", white)
                .frame(11, 23, 13, 46)
                .put(pathRow, pathColumn, path, white)
                .put(pathRow + 2, 1, "      RE-CHECK FILE NAME", grey);
        };
    };
    auto transferNotOpened = [](Text path) {
        return [=](ExpectedScreen& e, const Screen& actual) {
            // The path and " NOT FOUND" can reach the right edge of the frame at column 46:
            // "NOEXCH\&KE42.R" has 14 characters, so the text fills columns 25 to 48. The frame is
            // put after the text, so that its edge is what counts there.
            e.put(12, 25, path, white)
                .put(12, 25 + static_cast<int>(path.size()), " NOT FOUND", grey)
                .frame(11, 23, 13, 46);
            // The stop report, its address taken from the screen once its form is checked.
            Text address = test::rowText(actual, 16).substr(58, 9);
            // The address goes from the actual screen into the expected one, so the comparison of
            // the screens cannot find it wrong. These two checks are the real test of it: nine
            // characters, hexadecimal digits or colons, with a colon in fifth place. The text
            // before it is 58 characters long, hence the offset.
            EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF:"), Text::npos) << address;
            EXPECT_EQ(address[4], ':');
            e.put(16, 1, "STOP in line No line number in module KVT      at address " + address,
                  grey)
                .put(18, 1, "Hit any key to return to system", grey);
        };
    };
    auto refile = [](ExpectedScreen& e, const Screen&) {
        e.put(10, 12, "TRAFFIC HAS NOT BEEN PROPERLY REFILED YET.", white)
            .frame(9, 8, 11, 56)
            .put(14, 1, Text(9, ' ') + "RUN 'TRENDAL' AND REFILE THE TRAFFIC.", white);
    };
    auto traffic42 = [](TestHost& h) {
        h.install();
        h.writeFile("TFC/&KE42", "DE STATION\r\nNNNN\r\n");
    };
    // Writes FLG.PRM by hand instead of calling install, so that a case can choose its entries.
    // The traffic file &KE42 is written as well; a case that expects a panel must therefore get it
    // from its entries or its argument, not from an empty host.
    auto installWith = [](Text entries, bool directories) {
        return [=](TestHost& h) {
            h.writeFile("FLG.PRM", entries);
            // The comma joins both calls into one statement, so the condition governs the second
            // one too.
            if (directories) h.makeDirectory("TFC"), h.makeDirectory("EXCH");
            h.writeFile("TFC/&KE42", "DE STATION\r\n");
        };
    };

    // Each case gets a fresh host, so the cases do not depend on their order. Designated
    // initializers must follow the order in which Case declares its members.
    std::vector<Case> cases = {
        // The argument is looked at first: no FLG.PRM is needed for the missing-name panel.
        {.label = "no argument",
         .setup = [](TestHost&) {},
         .arguments = {},
         .expect = missingName,
         .row = 17,
         .column = 1,
         .clearings = 2},
        {.label = "blank argument",
         .setup = [](TestHost& h) { h.install(); },
         .arguments = {"   "},
         .expect = missingName,
         .row = 17,
         .column = 1,
         .clearings = 2},
        {.label = "no FLG.PRM",
         .setup = [](TestHost&) {},
         .arguments = {"&KE42"},
         .expect = installation,
         .row = 19,
         .column = 1,
         .clearings = 2},
        {.label = "FLG.PRM of two entries",
         .setup = installWith("C:\\TRENDAL\r\nTFC\r\n", true),
         .arguments = {"&KE42"},
         .expect = installation,
         .row = 19,
         .column = 1,
         .clearings = 2},
        {.label = "traffic missing",
         .setup = [](TestHost& h) { h.install(); },
         .arguments = {"&KE42"},
         .expect = trafficNotFound("TFC\\&KE42", 15, 25),
         .row = 18,
         .column = 1,
         .clearings = 2},
        {.label = "lower-case argument, drive path",
         .setup = installWith("C:\\TRENDAL\r\nC:\\TFC\r\nC:\\EXCH\r\n", false),
         .arguments = {"&ke43"},
         .expect = trafficNotFound("C:\\TFC\\&KE43", 15, 25),
         .row = 18,
         .column = 1,
         .clearings = 2},
        {.label = "a name the file layer refuses",
         .setup = [](TestHost& h) { h.install(); },
         .arguments = {"&KE?42"},
         .expect = trafficNotFound("TFC\\&KE?42", 15, 25),
         .row = 18,
         .column = 1,
         .clearings = 2},
        {.label = "long traffic path moves to the next row",
         .setup = installWith("X\r\n" + longDirectory + "\r\nEXCH\r\n", false),
         .arguments = {"&KE42"},
         .expect = trafficNotFound(longDirectory + "\\&KE42", 16, 1),
         .row = 19,
         .column = 1,
         .clearings = 2},
        {.label = "refile marker",
         .setup =
             [](TestHost& h) {
                 h.install();
                 h.writeFile("TFC/&KE42", "*** \r\nDE STATION\r\n");
             },
         .arguments = {"&KE42"},
         .expect = refile,
         .row = 15,
         .column = 1,
         .clearings = 2},
        {.label = "exchange directory missing",
         .setup =
             [traffic42](TestHost& h) {
                 // traffic42 calls install, which leaves an FLG.PRM of its own, so the entries
                 // that name NOEXCH have to be written after it. Nothing creates that directory,
                 // and opening the transfer file in it fails.
                 traffic42(h);
                 h.writeFile("FLG.PRM", "C:\\TRENDAL\r\nTFC\r\nNOEXCH\r\n");
                 // The stop report waits for a key, and this one at 30 seconds lets the run come
                 // to its end.
                 h.keyAt(30, "k");
             },
         .arguments = {"&KE42"},
         .expect = transferNotOpened("NOEXCH\\&KE42.R"),
         .row = 0,
         .column = 0,
         .clearings = 2},
        {.label = "exchange directory a regular file",
         .setup =
             [](TestHost& h) {
                 // install is not used here because it makes EXCH a directory, and this case needs
                 // a regular file of that name. Both directories' entries in FLG.PRM are in order,
                 // so the failure comes from opening a file below something that is not a
                 // directory.
                 h.writeFile("FLG.PRM", "C:\\TRENDAL\r\nTFC\r\nEXCH\r\n");
                 h.makeDirectory("TFC");
                 h.writeFile("EXCH", "");
                 h.writeFile("TFC/&KE42", "DE STATION\r\nNNNN\r\n");
                 h.keyAt(30, "k");
             },
         .arguments = {"&KE42"},
         .expect = transferNotOpened("EXCH\\&KE42.R"),
         .row = 0,
         .column = 0,
         .clearings = 2},
    };
    for (const Case& c : cases) {
        TestHost host;
        c.setup(host);
        // A panel is an ordinary end of the program: the exit code is 0 in all these cases, the
        // stop report included.
        EXPECT_EQ(host.run(kvtProgram, c.arguments, kvtModule), 0) << c.label;
        ExpectedScreen expected;
        // Called after the run, because transferNotOpened reads the address from the finished
        // screen.
        c.expect(expected, host.screen);
        EXPECT_EQ(expected.differences(host.screen), "") << c.label;
        if (c.row != 0) {
            EXPECT_EQ(host.screen.row, c.row) << c.label;
            EXPECT_EQ(host.screen.column, c.column) << c.label;
        }
        EXPECT_EQ(host.clearings.size(), c.clearings) << c.label;
        // Every panel chimes: 500 and 360 Hz, three times.
        const std::uint16_t high = 1193180 / 500, low = 1193180 / 360;
        // The divisors are 2386 and 3314. The whole list is compared, so a missing tone, an extra
        // one or an alarm before the panel fails the case.
        const std::vector<std::uint16_t> chime{high, low, high, low, high, low};
        std::vector<std::uint16_t> divisors;
        for (const auto& tone : host.tones) divisors.push_back(tone.divisor);
        EXPECT_EQ(divisors, chime) << c.label;
    }
}

// Runs the failure once with EXCH missing and once with EXCH as a regular file. Nothing may be
// created in either case: no directory, no transfer file and no temporary file.
TEST(KvtPanels, TransferNotOpenedLeavesTheTrafficAndWritesNothing) {
    for (bool regularFile : {false, true}) {
        TestHost host;
        host.writeFile("FLG.PRM", "C:\\TRENDAL\r\nTFC\r\nEXCH\r\n");
        host.makeDirectory("TFC");
        if (regularFile) host.writeFile("EXCH", "");
        const Text traffic = "DE STATION\r\nPP 123\r\nNNNN\r\n";
        host.writeFile("TFC/&KE42", traffic);
        host.keyAt(30, "k");
        EXPECT_EQ(host.run(kvtProgram, {"&KE42"}, kvtModule), 0);
        EXPECT_TRUE(host.keys.empty());  // the stop report waited for the key
        // The clock can only have reached 30 seconds if the run was still waiting when the key
        // came.
        EXPECT_GE(host.now(), 30);
        EXPECT_EQ(host.readFile("TFC/&KE42"), traffic);
        // The listing holds directories as well as files and is in sorted order, so a regular file
        // EXCH comes first.
        std::vector<std::string> expected = {"FLG.PRM", "TFC", "TFC/&KE42"};
        if (regularFile) expected = {"EXCH", "FLG.PRM", "TFC", "TFC/&KE42"};
        EXPECT_EQ(host.listing(), expected);
    }
}

// The traffic file is opened for reading twice, first for the census and then for the copy. The
// fault lets the first open through and answers the second with ENOENT, as if the file had
// vanished in between.
TEST(KvtPanels, TrafficGoneBeforeTheCopyGivesTrafficNotFound) {
    KvtRun k;
    k.traffic({"DE STATION", "NNNN"});
    auto opens = std::make_shared<int>(0);
    k.host.fault() = [opens](FileStep step, const std::string& path) {
        // Comparing the last five characters leaves out the transfer file, whose path ends in
        // ".R".
        bool traffic = path.size() >= 5 && path.substr(path.size() - 5) == "&KE42";
        return step == FileStep::openRead && traffic && ++*opens == 2 ? ENOENT : 0;
    };
    EXPECT_EQ(k.run(), 0);
    // 22 blanks put the left edge at column 23, the text starts at column 28 and the right edge is
    // at column 46, the same frame as in the panel test above.
    EXPECT_EQ(trimmedRow(k.host.screen, 12),
              Text(22, ' ') + "\xBA    FILE NOT FOUND" + Text(4, ' ') + "\xBA");
    EXPECT_EQ(trimmedRow(k.host.screen, 15), Text(24, ' ') + "TFC\\&KE42");
    EXPECT_FALSE(k.host.exists("EXCH/&KE42.R"));
}

// The argument is typed in lower case while the files have upper-case names, and the directories
// in FLG.PRM carry a drive. The upper-cased name must show up in three places: the traffic file
// that is opened, the transfer file and the header.
TEST(KvtStartUp, ArgumentUpperCasedOntoTheDrivePaths) {
    TestHost host;
    host.writeFile("FLG.PRM", "C:\\TRENDAL\r\nC:\\TFC\r\nC:\\EXCH\r\n");
    host.makeDirectory("TFC");
    host.makeDirectory("EXCH");
    host.writeFile("TFC/&KE42", "RR 1\r\n");
    EXPECT_EQ(host.run(kvtProgram, {"&ke42"}, kvtModule), 0);
    EXPECT_EQ(host.readFile("EXCH/&KE42.R"), "ATS KE42 TFC (1 R)\r\n\r\nRR 1\r\n");
}

// ---------------------------------------------------------------------------- census

TEST(KvtCensus, MarkersAndPrecedenceLines) {
    struct Case {
        std::vector<Text> lines;
        Text header;  // empty: refused with the refile panel
    };
    // The expected counts follow the columns of a line: first Z, O, P or R in upper case, then the
    // same letter or a blank, and a digit in fourth place. "R  5" has its digit there and counts,
    // "R 9" has it in third place and does not; "OO 0ZZ" counts whatever comes after the digit. A
    // line that begins with three asterisks refuses the whole file, while "** *" does not.
    std::vector<Case> cases = {
        {{"DE A", "***", "NNNN"}, ""},
        {{"DE A", "*** ", "NNNN"}, ""},
        {{"****"}, ""},
        {{"ZZ 123", "RR 100", "DE A", "***"}, ""},  // a marker on the last line
        {{"** *"}, "ATS KE42 TFC ()"},
        {{"ZZ 123", "Z 123", "Z  123"}, "ATS KE42 TFC (3 ZZ)"},
        {{"Z 1", "ZZ ABC", "zz 123", "ZZ", "PP 1", "PP1"}, "ATS KE42 TFC (1 PP)"},
        {{"RR 100", "R  5", "RP 123", "R 9"}, "ATS KE42 TFC (2 R)"},
        {{"PP 1", "P 12", "OO 1", "O 99", "OX 1", "NNNN", ""}, "ATS KE42 TFC (2 OO, 2 PP)"},
        {{"RR 0", "PP 000", "OO 0ZZ"}, "ATS KE42 TFC (1 OO, 1 PP, 1 R)"},
    };
    for (const Case& c : cases) {
        KvtRun k;
        k.traffic(c.lines);
        EXPECT_EQ(k.run(), 0);
        // Only a label for the messages; front needs at least one line, which each case has.
        Text first = c.lines.front();
        if (c.header.empty()) {
            EXPECT_EQ(trimmedRow(k.host.screen, 10).substr(11, 42),
                      "TRAFFIC HAS NOT BEEN PROPERLY REFILED YET.")
                << first;
            // The refusal must come before anything is written, even when lines ahead of the
            // marker were already counted.
            EXPECT_FALSE(k.host.exists("EXCH/&KE42.R")) << first;
            EXPECT_EQ(k.host.tones.size(), 6u) << first;  // the chime only: no alarm
        } else {
            // The 4 stands for the two CR LF after the header, which end its line and leave one
            // blank line.
            EXPECT_EQ(k.transfer().substr(0, c.header.size() + 4), c.header + "\r\n\r\n") << first;
        }
    }
}

// ---------------------------------------------------------------------------- header

TEST(KvtHeader, PartsCommaFixKeoFixAndAlarms) {
    struct Case {
        Text name;
        int flash, immediate, priority, routine;
        Text header;
        Text alarms;  // F, I, P in the order they sound
    };
    // Precedences with a count of zero are left out, and the others are joined by a comma and a
    // blank in the fixed order ZZ, OO, PP, R. The header drops the first character of the name:
    // &KE42 becomes KE42, and X leaves nothing, hence the two blanks after ATS. &KEO7 gets a blank
    // before its number. Routine traffic sounds no alarm.
    std::vector<Case> cases = {
        {"&KE42", 0, 0, 0, 0, "ATS KE42 TFC ()", ""},
        {"&KE42", 0, 0, 0, 3, "ATS KE42 TFC (3 R)", ""},
        {"&KE42", 1, 0, 0, 0, "ATS KE42 TFC (1 ZZ)", "F"},
        {"&KE42", 0, 0, 2, 0, "ATS KE42 TFC (2 PP)", "P"},
        {"&KE42", 1, 0, 0, 3, "ATS KE42 TFC (1 ZZ, 3 R)", "F"},
        {"&KE42", 0, 4, 2, 0, "ATS KE42 TFC (4 OO, 2 PP)", "IP"},
        {"&KE42", 1, 4, 2, 3, "ATS KE42 TFC (1 ZZ, 4 OO, 2 PP, 3 R)", "FIP"},
        {"&KE42", 12, 0, 0, 150, "ATS KE42 TFC (12 ZZ, 150 R)", "F"},
        {"&KEO7", 0, 0, 0, 3, "ATS KEO 7 TFC (3 R)", ""},
        {"X", 0, 0, 0, 0, "ATS  TFC ()", ""},
    };
    for (const Case& c : cases) {
        KvtRun k;
        std::vector<Text> lines;
        // Interleaved, so that the order in the header is not the order in the file.
        for (int i = 0; i < c.routine; ++i) lines.push_back("RR 001");
        for (int i = 0; i < c.priority; ++i) lines.push_back("PP 001");
        for (int i = 0; i < c.immediate; ++i) lines.push_back("OO 001");
        for (int i = 0; i < c.flash; ++i) lines.push_back("ZZ 001");
        k.traffic(lines, c.name);
        EXPECT_EQ(k.run({c.name}), 0) << c.header;
        // The traffic follows the header unchanged, in its own order, whatever order the header
        // lists the counts in.
        EXPECT_EQ(k.transfer(c.name), c.header + "\r\n\r\n" + fileOf(lines));

        const Screen& s = k.beforeEnd();
        EXPECT_EQ(trimmedRow(s, 5), c.header);
        const Text banners[3] = {"FILE CONTAINS FLASH      MESSAGE(S)",
                                 "FILE CONTAINS IMMEDIATE  MESSAGE(S)",
                                 "FILE CONTAINS PRIORITY   MESSAGE(S)"};
        // The three arrays run in parallel, and the index also gives the banner's row. A banner
        // keeps its row when others are absent: with Priority alone, rows 1 and 2 stay blank and
        // row 3 is filled.
        const char letters[3] = {'F', 'I', 'P'};
        const std::uint16_t divisors[3] = {flashTone, immediateTone, priorityTone};
        // Starts below any index, so that an alarm whose tone is the very first, at index 0, still
        // passes the check for order.
        int previous = -1;
        for (int i = 0; i < 3; ++i) {
            bool present = c.alarms.find(letters[i]) != Text::npos;
            EXPECT_EQ(trimmedRow(s, i + 1), present ? banners[i] : "") << c.header;
            int first = firstTone(k.host, divisors[i]);
            // Works in both directions: a tone of an alarm that the traffic does not call for
            // fails the case too.
            EXPECT_EQ(first >= 0, present) << c.header << " " << letters[i];
            if (present) {
                EXPECT_GT(first, previous) << c.header << " " << letters[i];
                previous = first;
            }
        }
        // Without alarms there are no waits: the pause of three seconds is all.
        if (c.alarms.empty()) {
            EXPECT_TRUE(k.host.tones.empty());
            // The clock reads the time from the start of the run, so a wait made for an absent
            // alarm would show up here.
            EXPECT_NEAR(k.host.now(), 3.0, 0.02) << c.header;
        }
    }
}

TEST(KvtHeader, AlarmsAndTheirWaitsOnTheClock) {
    // All three: the Flash alarm and its second, the Immediate alarm and its second, one
    // more second, the Priority alarm and its second, then the copy and its pause.
    KvtRun k;
    k.traffic({"ZZ 001", "OO 001", "PP 001"});
    EXPECT_EQ(k.run(), 0);
    const auto& tones = k.host.tones;
    auto startOf = [&](int i) { return tones[static_cast<std::size_t>(i)].start; };
    // 900 and 500 Hz are in the Flash sweep too; 630 and 750 Hz are not.
    int immediate = firstTone(k.host, immediateTone) - 1;
    // Each search finds the second tone of its alarm, and one less is the index where the alarm
    // begins.
    int priority = firstTone(k.host, priorityTone) - 1;
    int last = static_cast<int>(tones.size()) - 1;
    // A tone that was not found gives -1 less 1, that is -2. The assertions end the test before
    // such an index gets to startOf, where the cast would turn it into a huge number.
    ASSERT_GT(immediate, 0);
    ASSERT_GT(priority, immediate);
    EXPECT_EQ(tones[0].divisor, flashTone);
    EXPECT_NEAR(startOf(0), 0, 0.01);
    // An alarm returns once its last tone is queued, while the one before it sounds; the
    // waits after it run from there (on a clock of hundredths).
    auto expectReturnAt = [&](int lastTone, double returned, const char* which) {
        // The moment of return cannot be seen directly; it is worked out from what came next, less
        // the known waits. It must lie between the starts of the last two tones, with a little
        // over one hundredth of slack for the clock.
        EXPECT_GE(returned, startOf(lastTone - 1) - 0.011) << which;
        EXPECT_LE(returned, startOf(lastTone)) << which;
    };
    expectReturnAt(immediate - 1, startOf(immediate) - 1, "Flash, then one second");
    expectReturnAt(priority - 1, startOf(priority) - 2, "Immediate, then two seconds");
    // Nothing sounds after the Priority alarm, so this one is counted back from the end of the
    // run: 2 seconds of waits and 3 of pause make 5.
    expectReturnAt(last, k.host.now() - 5, "Priority, then two seconds and the pause");
    // Exactly three Priority cycles of 500, 750 and 30000 Hz.
    std::vector<std::uint16_t> rest;
    for (std::size_t i = static_cast<std::size_t>(priority); i < tones.size(); ++i)
        rest.push_back(tones[i].divisor);
    std::vector<std::uint16_t> cycles;
    for (int i = 0; i < 3; ++i)
        cycles.insert(cycles.end(), {1193180 / 500, priorityTone, 1193180 / 30000});
    // Nine tones with the divisors 2386, 1590 and 39 in turn. As the list runs to the last tone
    // recorded, this also proves that nothing sounds after the alarm.
    EXPECT_EQ(rest, cycles);

    // Priority alone: a second before the alarm, unless a key cuts it short.
    for (bool key : {false, true}) {
        // The key is there before the run starts, so the wait ends at once and the alarm begins at
        // 0 instead of 1 second.
        KvtRun p;
        p.traffic({"PP 001"});
        if (key) p.host.typeAhead("x");
        EXPECT_EQ(p.run(), 0);
        ASSERT_FALSE(p.host.tones.empty());
        EXPECT_NEAR(p.host.tones[0].start, key ? 0.0 : 1.0, 0.02) << key;
    }
}

// ---------------------------------------------------------------------------- copy

TEST(KvtCopy, EchoAndTransferFile) {
    auto numbered = [](int count) {
        std::vector<Text> lines;
        for (int i = 1; i <= count; ++i) lines.push_back("LINE " + std::to_string(i));
        return lines;
    };
    struct Case {
        const char* label;
        std::vector<Text> lines;
        std::vector<std::pair<int, Text>> rows;  // rows 4 to 25; the others blank
    };
    std::vector<std::pair<int, Text>> fourteen;
    for (int i = 1; i <= 14; ++i) fourteen.push_back({6 + i, "LINE " + std::to_string(i)});
    std::vector<Case> cases = {
        {"empty traffic", {}, {}},
        {"14 lines", numbered(14), fourteen},
        {"15 lines", numbered(15), fourteen},
        {"40 lines", numbered(40), fourteen},
        {"a line over 80",
         {Text(100, 'A'), "B"},
         {{7, Text(80, 'A')}, {8, Text(20, 'A')}, {9, "B"}}},
        {"empty lines", {"A", "", "", "", "", "NNNN"}, {{7, "A"}, {12, "NNNN"}}},
    };
    for (const Case& c : cases) {
        KvtRun k;
        k.host.block = 5;
        k.traffic(c.lines);
        EXPECT_EQ(k.run(), 0) << c.label;
        EXPECT_EQ(k.transfer(), "ATS KE42 TFC ()\r\n\r\n" + fileOf(c.lines)) << c.label;
        const Screen& s = k.beforeEnd();
        // One more than the 25 rows, so that the row number is the index; entry 0 is not used.
        // Rows that a case does not name must be blank.
        std::vector<Text> expected(26);
        expected[5] = "ATS KE42 TFC ()";
        expected[22] = "PLEASE WAIT...";
        for (const auto& [row, text] : c.rows) expected[static_cast<std::size_t>(row)] = text;
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(trimmedRow(s, row), expected[static_cast<std::size_t>(row)])
                << c.label << " row " << row;
        // The text has 14 characters, so these are the cells of its first and last one.
        EXPECT_EQ(s.at(22, 1).attr, blinkingWhite) << c.label;
        EXPECT_EQ(s.at(22, 14).attr, blinkingWhite) << c.label;
        EXPECT_EQ(s.at(5, 1).attr, grey) << c.label;
        // The clearing at the end is done in 31 on 0.
        for (const Cell& cell : k.host.screen.cells)
            EXPECT_EQ(cell, (Cell{32, blinkingWhite})) << c.label;
        // The complete listing shows that the traffic file is still there and that no temporary
        // file stays behind.
        EXPECT_EQ(k.host.listing(), (std::vector<std::string>{"EXCH", "EXCH/&KE42.R", "FLG.PRM",
                                                              "TFC", "TFC/&KE42"}));
    }
}

TEST(KvtCopy, RefiledTrafficOfTheTwoMessagesByteForByte) {
    const std::vector<Text> traffic = {"DE STATION", "PP 123",          "TEXT",   "", "", "", "",
                                       "NNNN",       "DE STATION NR 7", "ZZ 045", "", "", "", "",
                                       "NNNN"};
    KvtRun k;
    k.traffic(traffic);
    EXPECT_EQ(k.run(), 0);
    // The ZZ line belongs to the second message, yet ZZ comes first in the header.
    EXPECT_EQ(k.transfer(), "ATS KE42 TFC (1 ZZ, 1 PP)\r\n\r\n" + fileOf(traffic));
    EXPECT_EQ(k.host.readFile("TFC/&KE42"), fileOf(traffic));
    const Screen& s = k.beforeEnd();
    ExpectedScreen e;
    e.put(1, 1, "FILE CONTAINS ", white)
        .put(1, 15, "FLASH", blinkingWhite)
        .put(1, 20, Text(5, ' ') + " MESSAGE(S) ", white);
    // Row 2 is left blank for the Immediate banner, which this traffic does not call for.
    e.put(3, 1, "FILE CONTAINS ", white)
        .put(3, 15, "PRIORITY", blinkingWhite)
        .put(3, 23, Text(2, ' ') + " MESSAGE(S) ", white);
    e.put(5, 1, "ATS KE42 TFC (1 ZZ, 1 PP)", grey);
    // The traffic has 15 lines. The last NNNN would fall on row 21, past the fourteen lines of the
    // echo, so it is not expected on the screen.
    for (int i = 0; i < 14; ++i) e.put(7 + i, 1, traffic[static_cast<std::size_t>(i)], grey);
    e.put(22, 1, "PLEASE WAIT...", blinkingWhite);
    EXPECT_EQ(e.differences(s), "") << "before the end";
}

TEST(KvtCopy, FortyThousandRoutineLines) {
    KvtRun k;
    k.traffic(std::vector<Text>(40000, "RR 001"));
    EXPECT_EQ(k.run(), 0);
    Text transfer = k.transfer();
    EXPECT_EQ(transfer.substr(0, 26), "ATS KE42 TFC (40000 R)\r\n\r\n");
    EXPECT_EQ(transfer.size(), 26u + 40000u * 8u);
}

TEST(KvtCopy, LeftOverTransferFileReplacedOrKeptOnFailure) {
    const Text earlier =
        "ATS KE42 TFC (9 ZZ)\r\n\r\nOLD TRAFFIC OF AN EARLIER RUN\r\nAND MORE OF IT\r\n";
    // Replaced, not appended to.
    {
        // The earlier file is longer than the new one, so writing over it without cutting it off
        // would leave a visible tail.
        KvtRun k;
        k.host.writeFile("EXCH/&KE42.R", earlier);
        k.traffic({"RR 1"});
        EXPECT_EQ(k.run(), 0);
        EXPECT_EQ(k.transfer(), "ATS KE42 TFC (1 R)\r\n\r\nRR 1\r\n");
    }
    // A write that fails during the copy ends in the failure report; the earlier file
    // stays as it was and nothing half-written is left.
    {
        KvtRun k;
        k.host.outputTerminal = false;
        k.host.block = 4;
        k.host.writeFile("EXCH/&KE42.R", earlier);
        k.traffic({"RR 1", "DE STATION", "NNNN"});
        // Each write step fails with EIO, whatever the path, so the run cannot complete a transfer
        // file.
        k.host.fault() = [](FileStep step, const std::string&) {
            return step == FileStep::write ? EIO : 0;
        };
        EXPECT_EQ(k.run(), 255);
        EXPECT_EQ(k.transfer(), earlier);
        // With the contents already compared, the listing adds that no partly written file is left
        // under another name.
        EXPECT_EQ(k.host.listing(), (std::vector<std::string>{"EXCH", "EXCH/&KE42.R", "FLG.PRM",
                                                              "TFC", "TFC/&KE42"}));
    }
}

// A transfer file made read-only (no write bit for anyone, the read-only attribute on
// Windows) is not replaced, whoever runs kvt: the panel of a transfer file that cannot
// be opened, and the file as it was.
TEST(KvtCopy, AReadOnlyTransferFileIsKept) {
    const Text earlier = "ATS KE42 TFC (9 ZZ)\r\n\r\nOLD TRAFFIC\r\n";
    KvtRun k;
    k.host.writeFile("EXCH/&KE42.R", earlier);
    ASSERT_EQ(chmod(k.host.path("EXCH/&KE42.R").c_str(), 0444), 0);
    k.traffic({"RR 1"});
    k.host.keyAt(30, "k");
    EXPECT_EQ(k.run(), 0);
    EXPECT_TRUE(k.host.keys.empty());  // the stop report waited for the key
    EXPECT_EQ(k.transfer(), earlier);
    EXPECT_EQ(k.host.listing(), (std::vector<std::string>{"EXCH", "EXCH/&KE42.R", "FLG.PRM",
                                                          "TFC", "TFC/&KE42"}));
    chmod(k.host.path("EXCH/&KE42.R").c_str(), 0644);
}

// The copy ships the very file that the census counted: one replaced or changed after
// the census began ends in the failure report "Permission denied" and writes no
// transfer file; an earlier transfer file stays as it was. Where the system itself
// refuses the change (Windows, while the file is held open), the file that was counted
// is the one that ships.
TEST(KvtCopy, TrafficChangedAfterTheCensusIsNotShipped) {
    const Text counted = fileOf({"DE STATION", "PP 0123", "TEXT", "NNNN"});
    const Text earlier = "ATS KE42 TFC (9 ZZ)\r\n\r\nOLD\r\n";
    struct Case {
        const char* label;
        double at;  // when the file changes: the Priority alarm begins at 1 s; below 0,
                    // seconds before the end (in the final pause)
        std::function<bool(TestHost&)> change;  // false: the system refused it
        bool shipped;
        const char* why = "";  // what the line for a script says when it is not shipped
    };
    const char* another = "another file since this run first read it";
    const char* inPlace = "changed since this run first read it";
    // Puts a complete other file in place by renaming it over the traffic. The error code form of
    // rename does not throw, so a refusal by the system comes back as false. The new contents
    // start with the refile marker, so they could not be mistaken for the traffic that was
    // counted.
    auto replaced = [&](TestHost& host) {
        host.writeFile("TFC/new", fileOf({"*** ", "DE STATION", "PP 0123", "NNNN"}));
        std::error_code refused;
        std::filesystem::rename(host.path("TFC/new"), host.path("TFC/&KE42"), refused);
        return !refused;
    };
    auto sameBytesAnew = [&](TestHost& host) {  // another file of the same contents
        host.writeFile("TFC/new", counted);
        std::error_code refused;
        std::filesystem::rename(host.path("TFC/new"), host.path("TFC/&KE42"), refused);
        return !refused;
    };
    // The flush forces the bytes out before the stream is tested, so false really means that the
    // system did not take them.
    auto appended = [&](TestHost& host) {
        std::ofstream file(host.path("TFC/&KE42"), std::ios::binary | std::ios::app);
        return static_cast<bool>(file << "*** \r\n" << std::flush);
    };
    // Opening for both reading and writing keeps the contents. Only the first two bytes change,
    // "DE" to "ZZ".
    auto rewrittenInPlace = [&](TestHost& host) {  // same inode, same size
        std::fstream file(host.path("TFC/&KE42"), std::ios::binary | std::ios::in | std::ios::out);
        return static_cast<bool>(file << "ZZ" << std::flush);
    };
    // As cp -p, rsync -t --inplace or tar x leave it: the modification time put back.
    auto rewrittenWithItsTimePutBack = [&](TestHost& host) {
        // Has to be read before the rewriting, which sets a new time. Afterwards the size, the
        // file and its modification time are as they were, and the run must still notice the
        // change.
        const auto written = std::filesystem::last_write_time(host.path("TFC/&KE42"));
        if (!rewrittenInPlace(host)) return false;
        std::filesystem::last_write_time(host.path("TFC/&KE42"), written);
        return true;
    };
    const std::vector<Case> cases = {
        {"replaced during the alarm", 2.0, replaced, false, another},
        {"same bytes in another file", 2.0, sameBytesAnew, false, another},
        {"appended to during the alarm", 2.0, appended, false, inPlace},
        {"rewritten in place", 2.0, rewrittenInPlace, false, inPlace},
        {"rewritten in place, its time put back", 2.0, rewrittenWithItsTimePutBack, false, inPlace},
        {"replaced during the final pause", -1.5, replaced, true},
    };
    // A first run without any change measures the full time. The case with -1.5 then falls in the
    // middle of the three seconds of the final pause, when the transfer file is already written.
    double runTime = 0;
    {
        KvtRun k;
        k.host.writeFile("TFC/&KE42", counted);
        ASSERT_EQ(k.run(), 0);
        runTime = k.host.now();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KvtRun k;
        k.host.outputTerminal = false;
        k.host.writeFile("TFC/&KE42", counted);
        // Written a while ago, so that a change now has another modification time.
        std::filesystem::last_write_time(
            k.host.path("TFC/&KE42"),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        k.host.writeFile("EXCH/&KE42.R", earlier);
        bool changed = false;
        // The action holds references to c, k and changed, which all outlive the run below.
        k.host.atTime(c.at < 0 ? runTime + c.at : c.at, [&] { changed = c.change(k.host); });
        const int exitCode = k.run();
        // If the system refused the change, the traffic is still the one that was counted, and the
        // run must succeed as usual. A replacement during the final pause comes too late to
        // matter, so the counted bytes are expected there too.
        if (c.shipped || !changed) {
            EXPECT_EQ(exitCode, 0);
            EXPECT_EQ(k.transfer(), "ATS KE42 TFC (1 PP)\r\n\r\n" + counted);
        } else {
            EXPECT_EQ(exitCode, 255);
            EXPECT_TRUE(test::endsWithReportLine(k.host.output, "Permission denied", kvtModule))
                << k.host.output;
            EXPECT_EQ(k.transfer(), earlier);
            // The line for a script names the file and why.
            EXPECT_TRUE(k.host.errorLine.starts_with("kvt: Permission denied: TFC\\&KE42 ("))
                << k.host.errorLine;
            // In brackets stands something that ends in &KE42, then comes the reason, which tells
            // a replaced file from one changed in place.
            EXPECT_TRUE(k.host.errorLine.ends_with("&KE42): " + std::string(c.why)))
                << k.host.errorLine;
        }
        // Must hold for the runs that succeed as well as for those that fail.
        EXPECT_TRUE(k.host.temporaryFiles().empty());
    }
}

// A change while the copy reads the file is caught before the transfer file appears.
TEST(KvtCopy, TrafficChangedDuringTheCopyIsNotShipped) {
    KvtRun k;
    k.host.outputTerminal = false;
    k.host.block = 4;
    k.traffic({"DE STATION", "RR 0123", "TEXT", "NNNN"});
    auto opens = std::make_shared<int>(0);
    auto reads = std::make_shared<int>(0);
    auto changed = std::make_shared<bool>(false);
    TestHost& host = k.host;
    // Open 1 is the census and open 2 the copy, so reads are counted only from the second open on.
    // The third read of the copy triggers the change once. The handler returns 0 each time, so no
    // step fails by itself: the run has to discover the changed file on its own.
    k.host.fault() = [&host, opens, reads, changed](FileStep step, const std::string& path) {
        bool traffic = path.size() >= 5 && path.substr(path.size() - 5) == "&KE42";
        if (traffic && step == FileStep::openRead) ++*opens;
        if (traffic && step == FileStep::read && *opens == 2 && ++*reads == 3) {
            std::ofstream file(host.path("TFC/&KE42"), std::ios::binary | std::ios::app);
            *changed = static_cast<bool>(file << "RR 0124\r\n" << std::flush);
        }
        return 0;
    };
    const int exitCode = k.run();
    if (*changed) {
        EXPECT_EQ(exitCode, 255);
        EXPECT_TRUE(test::endsWithReportLine(k.host.output, "Permission denied", kvtModule));
        // No earlier transfer file exists in this test, so after the failure there must be none at
        // all.
        EXPECT_FALSE(k.host.exists("EXCH/&KE42.R"));
    } else {  // the system kept the writer out while the file was read
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(k.host.exists("EXCH/&KE42.R"));
    }
    EXPECT_TRUE(k.host.temporaryFiles().empty());
}

// Routine traffic has no alarms and no waits for them, so the key at 1.25 seconds falls in the
// final pause. The run ends right then, has used up the key, and the transfer file is the same as
// without it.
TEST(KvtCopy, KeyEndsTheFinalPause) {
    for (bool key : {false, true}) {
        KvtRun k;
        k.traffic({"RR 1"});
        if (key) k.host.keyAt(1.25, "x");
        EXPECT_EQ(k.run(), 0);
        EXPECT_NEAR(k.host.now(), key ? 1.25 : 3.0, 0.02) << key;
        EXPECT_TRUE(k.host.keys.empty());
        EXPECT_EQ(k.transfer(), "ATS KE42 TFC (1 R)\r\n\r\nRR 1\r\n");
    }
}

}  // namespace
}  // namespace kel
