#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include "common/console.h"
#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

// Reads a file of the given bytes through channel 1 with the given block size.
template <class Body>
void readBytes(const std::string& bytes, std::size_t block, Body body) {
    TestHost host;
    host.block = block;
    host.writeFile("IN", bytes);
    static Body* current;
    current = &body;
    int code = host.run([] {
        openFile("IN", 1, OpenMode::read);
        (*current)();
    }, {}, "TEST");
    EXPECT_EQ(code, 0) << host.output;
}

std::vector<Text> allLines(const std::string& bytes, std::size_t block) {
    std::vector<Text> lines;
    static std::vector<Text>* out;
    out = &lines;
    readBytes(bytes, block, [] {
        while (!atEnd(1)) out->push_back(readLine(1));
    });
    return lines;
}

TEST(ReadLine, LineEndRulesAtEveryBlockSize) {
    struct Case { std::string bytes; std::vector<Text> lines; };
    std::vector<Case> cases = {
        {"A\r\nB\r\nC\r\n", {"A", "B", "C"}},
        {"A\r\nlast", {"A", "last"}},                      // no final line end
        {"\r\n  \r\n", {"", "  "}},                        // empty line, blanks kept
        {"ABC\nDEF\r\nG", {"ABC\nDEF", "G"}},              // a lone LF is data
        {"AB\n\rCD\rE", {"AB\n\rCD", "E"}},                // CR right after such an LF too
        {"A\rB\r\rC", {"A", "B", "", "C"}},                // lone CRs end lines
        {std::string("N\0UL\r\n", 6), {"NUL"}},            // NUL dropped
        {"one\r\ntwo\x1a" "three\r\n", {"one", "two"}},    // nothing after the 1Ah mark
        {"\x1a" "hidden", {}},
        {"", {}},
        {"\t tab \r\n", {"\t tab "}},
        {"\xff\x80\r\n", {"\xff\x80"}},
    };
    for (const Case& c : cases) {
        for (std::size_t block : {1, 2, 3, 65536}) {
            EXPECT_EQ(allLines(c.bytes, block), c.lines) << "block " << block << " bytes " << c.bytes;
        }
    }
}

TEST(ReadLine, PastTheEndAndOverLongLines) {
    TestHost host;
    host.outputTerminal = false;
    host.writeFile("IN", "only\r\n");
    EXPECT_EQ(host.run([] {
        openFile("IN", 1, OpenMode::read);
        readLine(1);
        readLine(1);
    }, {}, "TEST"), 255);
    EXPECT_NE(host.output.find("Input past end of file in line"), std::string::npos);

    TestHost big;
    big.outputTerminal = false;
    big.writeFile("IN", std::string(32767, 'x') + "\r\n" + std::string(32768, 'y'));
    EXPECT_EQ(big.run([] {
        openFile("IN", 1, OpenMode::read);
        EXPECT_EQ(readLine(1).size(), 32767u);
        readLine(1);
    }, {}, "TEST"), 255);
    EXPECT_NE(big.output.find("Illegal function call"), std::string::npos);
}

TEST(ReadField, FieldRules) {
    struct Case { std::string bytes; std::vector<Text> fields; };
    std::vector<Case> cases = {
        {"A\r\nB\r\nC\r\n", {"A", "B", "C"}},
        {"A,B,C\r\n", {"A", "B", "C"}},
        {"A,B\r\nC\r\n", {"A", "B", "C"}},
        {" C:\\TRAFFIC  \r\n", {"C:\\TRAFFIC"}},
        {"\tX\r\n", {"X"}},
        {"X\t\t\r\n", {"X\t\t"}},
        {"\"A, B \" ,C\r\n", {"A, B ", "C"}},
        {"\"A\r\nB\"\r\nC", {"A\r\nB", "C"}},
        {"\"AB\"CD\r\n", {"AB", "CD"}},
        {"A\nB\r\n", {"AB"}},           // a line feed inside is dropped
        {"A\n\rB,C", {"AB", "C"}},      // and a CR right after it
        {"\t\"Q R\" S\r\n", {"Q R"}},   // after trimming, a quote takes what it holds
        {std::string("A\0B\r\n", 5), {"AB"}},
        {"LAST", {"LAST"}},
    };
    for (const Case& c : cases) {
        for (std::size_t block : {1, 2, 65536}) {
            static const Case* current;
            static std::size_t count;
            current = &c;
            count = c.fields.size();
            readBytes(c.bytes, block, [] {
                for (std::size_t i = 0; i < count; ++i)
                    EXPECT_EQ(readField(1), current->fields[i]) << current->bytes;
            });
        }
    }
}

TEST(ReadField, TwoFieldsGiveInputPastEndOnTheThird) {
    TestHost host;
    host.outputTerminal = false;
    host.writeFile("IN", "A\r\nB\r\n");
    EXPECT_EQ(host.run([] {
        openFile("IN", 1, OpenMode::read);
        readField(1);
        readField(1);
        readField(1);
    }, {}, "TEST"), 255);
    EXPECT_NE(host.output.find("Input past end of file"), std::string::npos);
}

TEST(AtEndAndLength, MarkAndPhysicalEnd) {
    readBytes("AB\x1a" "CD", 65536, [] {
        EXPECT_EQ(fileLength(1), 5);  // the bytes behind the mark count
        EXPECT_EQ(readLine(1), "AB");
        EXPECT_TRUE(atEnd(1));
    });
    readBytes("\x1a", 65536, [] { EXPECT_TRUE(atEnd(1)); });
    readBytes("", 65536, [] {
        EXPECT_TRUE(atEnd(1));
        EXPECT_EQ(fileLength(1), 0);
    });
}

TEST(WriteLine, BytesAndReplacement) {
    TestHost host;
    host.block = 3;
    host.writeFile("OUT", "old contents that are longer");
    host.writeFile("EMPTY", "something");
    EXPECT_EQ(host.run([] {
        openFile("OUT", 1, OpenMode::write);
        writeLine(1, "NNNN");
        writeLine(1, "");
        openFile("EMPTY", 2, OpenMode::write);
        closeAllFiles();
    }, {}, "TEST"), 0);
    EXPECT_EQ(host.readFile("OUT"), "NNNN\r\n\r\n");
    EXPECT_EQ(host.readFile("EMPTY"), "");
    EXPECT_EQ(host.listing(), (std::vector<std::string>{"EMPTY", "OUT"}));
}

TEST(OpenFile, NameChecksAndHostRefusals) {
    struct Case { std::string name; OpenMode mode; int failure; };
    std::vector<Case> cases = {
        {"", OpenMode::read, 52},
        {"A*B", OpenMode::read, 64},
        {"A?", OpenMode::write, 64},
        {"A\"B", OpenMode::read, 64},
        {"A+B", OpenMode::read, 64},
        {"A|B", OpenMode::read, 64},
        {"AB:C", OpenMode::read, 64},
        {"1:B", OpenMode::read, 64},
        {"AB:", OpenMode::read, 64},
        {std::string("A\x1f"), OpenMode::read, 64},
        {"MISSING", OpenMode::read, 53},
        {"NODIR\\X", OpenMode::read, 76},
        {"NODIR\\X", OpenMode::write, 76},
        {"FILE\\X", OpenMode::read, 76},
        {"DIR", OpenMode::read, 75},
        {"DIR", OpenMode::write, 75},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.outputTerminal = false;
        host.writeFile("FILE", "x");
        host.makeDirectory("DIR");
        static const Case* current;
        current = &c;
        host.run([] {
            setErrorTrap();
            try {
                openFile(current->name, 1, current->mode);
                ADD_FAILURE() << current->name << " opened";
            } catch (const Failure& failure) {
                enterErrorHandler(failure);
                EXPECT_EQ(lastFailure(), current->failure) << current->name;
            }
        }, {}, "TEST");
    }
}

TEST(OpenFile, ChannelsAndSharing) {
    TestHost host;
    host.outputTerminal = false;
    host.writeFile("A", "x");
    host.run([] {
        auto failureOf = [](auto call) {
            try {
                call();
            } catch (const Failure& failure) {
                return failure.number;
            }
            return 0;
        };
        EXPECT_EQ(failureOf([] { openFile("A", 0, OpenMode::read); }), 52);
        EXPECT_EQ(failureOf([] { openFile("A", 256, OpenMode::read); }), 52);
        EXPECT_EQ(failureOf([] { openFile("A", 1, OpenMode::read); }), 0);
        EXPECT_EQ(failureOf([] { openFile("A", 1, OpenMode::read); }), 55);
        EXPECT_EQ(failureOf([] { openFile("a", 2, OpenMode::read); }), 0);  // both reading
        EXPECT_EQ(failureOf([] { openFile("c:A", 3, OpenMode::write); }), 55);
        EXPECT_EQ(failureOf([] { readLine(9); }), 52);
        EXPECT_EQ(failureOf([] { writeLine(1, "x"); }), 54);
        closeFile(9);  // a channel that is not open is passed over
        closeAllFiles();
        EXPECT_EQ(failureOf([] { openFile("B", 1, OpenMode::write); }), 0);
        EXPECT_EQ(failureOf([] { atEnd(1); }), 54);
        EXPECT_EQ(failureOf([] { readLine(1); }), 62);
        EXPECT_EQ(failureOf([] { readField(1); }), 62);
    }, {}, "TEST");
}

TEST(WrittenFiles, AppearOnlyWhenComplete) {
    // A failure report in the middle of a write leaves no file, and an earlier one as
    // it was.
    for (bool earlier : {false, true}) {
        TestHost host;
        host.outputTerminal = false;
        if (earlier) host.writeFile("OUT", "earlier\r\n");
        EXPECT_EQ(host.run([] {
            openFile("OUT", 1, OpenMode::write);
            writeLine(1, "partial");
            readLine(7);
        }, {}, "TEST"), 255);
        EXPECT_EQ(host.listing(), earlier ? std::vector<std::string>{"OUT"} : std::vector<std::string>{});
        if (earlier) {
            EXPECT_EQ(host.readFile("OUT"), "earlier\r\n");
        }
    }
}

#ifdef EDQUOT
constexpr int quotaExceeded = EDQUOT;
#else
constexpr int quotaExceeded = ENOSPC;  // Windows has no errno of its own for a quota
#endif

TEST(WrittenFiles, FaultsMapToFailureNumbersAndLoseNothing) {
    struct Case { FileStep step; int error; int failure; };
    std::vector<Case> cases = {
        {FileStep::write, ENOSPC, 61}, {FileStep::write, EIO, 57},   {FileStep::write, EACCES, 75},
        {FileStep::flush, ENOSPC, 61}, {FileStep::flush, EIO, 57},   {FileStep::close, quotaExceeded, 61},
        {FileStep::publish, EACCES, 75}, {FileStep::publish, EROFS, 70},
        {FileStep::create, ENOSPC, 67}, {FileStep::create, EMFILE, 67},
        {FileStep::openWrite, EROFS, 70},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.outputTerminal = false;
        host.block = 4;
        host.writeFile("OUT", "earlier\r\n");
        Case fault = c;
        host.fault() = [fault](FileStep step, const std::string&) { return step == fault.step ? fault.error : 0; };
        EXPECT_EQ(host.run([] {
            openFile("OUT", 1, OpenMode::write);
            writeLine(1, "some text to write");
            closeFile(1);
        }, {}, "TEST"), 255);
        EXPECT_NE(host.output.find(failureMessage(c.failure)), std::string::npos)
            << static_cast<int>(c.step) << " " << c.error << " " << host.output;
        EXPECT_EQ(host.listing(), std::vector<std::string>{"OUT"});
        EXPECT_EQ(host.readFile("OUT"), "earlier\r\n");
    }
}

TEST(CommandTail, BlanksAndCase) {
    struct Case { std::vector<std::string> arguments; Text tail; };
    for (const Case& c : std::vector<Case>{
             {{"  12 "}, "12 "}, {{"  abc"}, "ABC"}, {{"   "}, ""}, {{}, ""},
             {{"&ke42"}, "&KE42"}, {{"a", "b"}, "A B"}, {{"\tx"}, "\tX"}, {{"\xe4z"}, "\xe4Z"}}) {
        TestHost host;
        static Text tail;
        host.run([] { tail = commandTail(); }, c.arguments, "TEST");
        EXPECT_EQ(tail, c.tail);
    }
}

TEST(NumberValue, Forms) {
    struct Case { Text text; double value; };
    for (const Case& c : std::vector<Case>{
             {"12 ", 12}, {"", 0}, {"abc", 0}, {"1 2", 12}, {"3.5abc", 3.5}, {"&HFF", 255},
             {"&hff", 255}, {"&O17", 15}, {"&17", 15}, {"&", 0}, {"-7", -7}, {"+7", 7},
             {" \t\n42", 42}, {"1E3", 1000}, {"1d2", 100}, {"2.5E-1", 0.25}, {"- 5", -5},
             {"1 . 5", 1.5}, {".5", 0.5}, {"1E", 1}, {"1E+", 1}, {"12%", 12}, {"12!x", 12},
             {"007", 7}, {"42ABC", 42}, {"9E9", 9e9}}) {
        double value = numberValue(c.text);
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    EXPECT_TRUE(std::isinf(numberValue("9E999999999")));
}

TEST(NumberValue, RoundingAndFailures) {
    struct Case { double value; int integer; int failure; };
    for (Case c : {Case{2.5, 2, 0}, Case{3.5, 4, 0}, Case{-2.5, -2, 0}, Case{32767.4, 32767, 0},
                   Case{-32768.5, -32768, 0}, Case{32767.5, 0, 6}, Case{-32768.6, 0, 6}, Case{9e9, 0, 6}}) {
        int failure = 0;
        int integer = 0;
        try {
            integer = toInteger(c.value);
        } catch (const Failure& f) {
            failure = f.number;
        }
        EXPECT_EQ(failure, c.failure) << c.value;
        if (!failure) {
            EXPECT_EQ(integer, c.integer) << c.value;
        }
    }
    for (Text mismatch : {"40000%", "1E10&"}) {
        try {
            numberValue(mismatch);
            ADD_FAILURE() << mismatch;
        } catch (const Failure& f) {
            EXPECT_EQ(f.number, 13);
        }
    }
}

TEST(Strings, OperationsAndLimits) {
    EXPECT_EQ(numberText(0), " 0");
    EXPECT_EQ(numberText(123), " 123");
    EXPECT_EQ(numberText(-7), "-7");
    EXPECT_EQ(midText("abc", 4, 32767), "");
    EXPECT_EQ(midText("abc", 2, 32767), "bc");
    EXPECT_EQ(leftText("ab", 5), "ab");
    EXPECT_EQ(leftText("ab", 0), "");
    EXPECT_EQ(findText("DE 123 NR 4", " NR "), 7);
    EXPECT_EQ(findText("DE 123 NR", " NR "), 0);
    EXPECT_EQ(findText("", ""), 0);
    EXPECT_EQ(findText("a", ""), 1);
    EXPECT_EQ(compareText("P", "P "), -1);
    EXPECT_EQ(compareText("ZZ", "Z "), 1);
    EXPECT_EQ(compareText("\xff", "a"), 1);
    EXPECT_EQ(dropLeadingBlanks("  \tx "), "\tx ");
    EXPECT_EQ(textLength(Text(3, '\0')), 3);
    for (auto call : std::vector<void (*)()>{[] { leftText("a", -1); }, [] { midText("a", 0, 1); },
                                             [] { midText("a", 1, -1); },
                                             [] { joinText(Text(32767, 'a'), "b"); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const Failure& f) {
            EXPECT_EQ(f.number, 5);
        }
    }
    EXPECT_EQ(joinText(Text(32766, 'a'), "b").size(), 32767u);
}

TEST(ErrorTrap, HandlerOnceThenTheFailureReport) {
    TestHost host;
    host.outputTerminal = false;
    static int handled;
    handled = 0;
    EXPECT_EQ(host.run([] {
        setErrorTrap();
        try {
            openFile("MISSING", 1, OpenMode::read);
        } catch (const Failure& failure) {
            enterErrorHandler(failure);
            ++handled;
            // A second failure while the handler runs is not trapped, armed or not.
            setErrorTrap();
            try {
                openFile("MISSING2", 1, OpenMode::read);
            } catch (const Failure& again) {
                enterErrorHandler(again);
                ++handled;
            }
        }
    }, {}, "TEST"), 255);
    EXPECT_EQ(handled, 1);
    EXPECT_NE(host.output.find("File not found"), std::string::npos);
}

TEST(ErrorTrap, ClearInsideTheHandlerReportsTheHandledFailure) {
    TestHost host;
    host.outputTerminal = false;
    EXPECT_EQ(host.run([] {
        setErrorTrap();
        try {
            openFile("NODIR\\X", 1, OpenMode::read);
        } catch (const Failure& failure) {
            enterErrorHandler(failure);
            clearErrorTrap();
        }
    }, {}, "TEST"), 255);
    EXPECT_NE(host.output.find("Path not found in line"), std::string::npos);
}

TEST(FailureReport, LineOnTheScreenWrappedAndTheKeyWait) {
    TestHost host;
    host.writeFile("IN", "");
    host.typeAhead("x");  // typed before the report: discarded
    host.keyAt(5, "y");
    EXPECT_EQ(host.run([] {
        openFile("IN", 1, OpenMode::read);
        locate(10, 1);
        readLine(1);
    }, {}, "FLAG"), 255);
    const Screen& s = host.screen;
    // The line is 85 characters: written a character at a time, it runs on past column
    // 80 into the next row.
    Text text = test::rowText(s, 11) + test::trimmedRow(s, 12);
    EXPECT_EQ(text.substr(0, 76), "Input past end of file in line No line number in module FLAG     at address ");
    Text address = text.substr(76);
    ASSERT_EQ(address.size(), 9u) << address;
    EXPECT_EQ(address[4], ':');
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF:"), Text::npos);
    EXPECT_EQ(test::trimmedRow(s, 14), "Hit any key to return to system");
    EXPECT_EQ(s.row, 15);
    EXPECT_TRUE(host.keys.empty());
    EXPECT_GE(host.now(), 5);
}

TEST(FailureReport, RedirectedOutputGetsALineAndNoKeyWait) {
    TestHost host;
    host.outputTerminal = false;
    EXPECT_EQ(host.run([] { openFile("MISSING", 1, OpenMode::read); }, {}, "KVT"), 255);
    EXPECT_EQ(host.output.substr(0, 69), "\nFile not found in line No line number in module KVT      at address ");
    EXPECT_EQ(host.output.size(), 69u + 9 + 1);
    EXPECT_EQ(host.output.find("Hit any key"), std::string::npos);
}

TEST(FailureReport, CallSitesHaveTheirOwnStableAddresses) {
    auto address = [](void (*program)()) {
        TestHost host;
        host.outputTerminal = false;
        host.run(program, {}, "T");
        return host.output.substr(host.output.size() - 10);
    };
    auto first = [] { openFile("MISSING", 1, OpenMode::read); };
    auto second = [] { openFile("MISSING", 1, OpenMode::read); };
    EXPECT_EQ(address(first), address(first));
    EXPECT_NE(address(first), address(second));
}

TEST(StopReport, StopAndExitCodeZero) {
    TestHost host;
    host.keyAt(1, "k");
    EXPECT_EQ(host.run([] {
        locate(14, 1);
        stopProgram();
    }, {}, "KVT"), 0);
    EXPECT_EQ(test::trimmedRow(host.screen, 16).substr(0, 58), "STOP in line No line number in module KVT      at address ");
    EXPECT_EQ(test::trimmedRow(host.screen, 18), "Hit any key to return to system");
}

}  // namespace
}  // namespace kel
