#include <gtest/gtest.h>

#include <cerrno>

#include "common/error_trap.h"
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
        {"", OpenMode::read, badFileNameOrNumber},
        {"A*B", OpenMode::read, badFileName},
        {"A?", OpenMode::write, badFileName},
        {"A\"B", OpenMode::read, badFileName},
        {"A+B", OpenMode::read, badFileName},
        {"A|B", OpenMode::read, badFileName},
        {"AB:C", OpenMode::read, badFileName},
        {"1:B", OpenMode::read, badFileName},
        {"AB:", OpenMode::read, badFileName},
        {std::string("A\x1f"), OpenMode::read, badFileName},
        {"MISSING", OpenMode::read, fileNotFound},
        {"NODIR\\X", OpenMode::read, pathNotFound},
        {"NODIR\\X", OpenMode::write, pathNotFound},
        {"FILE\\X", OpenMode::read, pathNotFound},
        {"DIR", OpenMode::read, pathFileAccessError},
        {"DIR", OpenMode::write, pathFileAccessError},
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
        EXPECT_EQ(failureOf([] { openFile("A", 0, OpenMode::read); }), badFileNameOrNumber);
        EXPECT_EQ(failureOf([] { openFile("A", 256, OpenMode::read); }), badFileNameOrNumber);
        EXPECT_EQ(failureOf([] { openFile("A", 1, OpenMode::read); }), 0);
        EXPECT_EQ(failureOf([] { openFile("A", 1, OpenMode::read); }), fileAlreadyOpen);
        EXPECT_EQ(failureOf([] { openFile("a", 2, OpenMode::read); }), 0);  // both reading
        EXPECT_EQ(failureOf([] { openFile("c:A", 3, OpenMode::write); }), fileAlreadyOpen);
        EXPECT_EQ(failureOf([] { readLine(9); }), badFileNameOrNumber);
        EXPECT_EQ(failureOf([] { writeLine(1, "x"); }), badFileMode);
        closeFile(9);  // a channel that is not open is passed over
        closeAllFiles();
        EXPECT_EQ(failureOf([] { openFile("B", 1, OpenMode::write); }), 0);
        EXPECT_EQ(failureOf([] { atEnd(1); }), badFileMode);
        EXPECT_EQ(failureOf([] { readLine(1); }), inputPastEndOfFile);
        EXPECT_EQ(failureOf([] { readField(1); }), inputPastEndOfFile);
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

TEST(WrittenFiles, FaultsMapToFailureNumbersAndLoseNothing) {
    struct Case { FileStep step; int error; int failure; };
    std::vector<Case> cases = {
        {FileStep::write, ENOSPC, diskFull},
        {FileStep::write, EIO, deviceIoError},
        {FileStep::write, EACCES, pathFileAccessError},
        {FileStep::flush, ENOSPC, diskFull},
        {FileStep::flush, EIO, deviceIoError},
        {FileStep::close, EDQUOT, diskFull},
        {FileStep::publish, EACCES, pathFileAccessError},
        {FileStep::publish, EROFS, permissionDenied},
        {FileStep::create, ENOSPC, tooManyFiles},
        {FileStep::create, EMFILE, tooManyFiles},
        {FileStep::openWrite, EROFS, permissionDenied},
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

}  // namespace
}  // namespace kel
