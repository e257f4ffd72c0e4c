#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "common/error_trap.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

// Reads a file of the given bytes through channel 1 with the given block size.
void readBytes(const std::string& bytes, std::size_t block, const std::function<void()>& body) {
    TestHost host;
    host.block = block;
    host.writeFile("IN", bytes);
    int code = host.run(
        [&] {
            openFile("IN", 1, OpenMode::read);
            body();
        },
        {}, "TEST");
    EXPECT_EQ(code, 0) << host.output;
}

std::vector<Text> allLines(const std::string& bytes, std::size_t block) {
    std::vector<Text> lines;
    readBytes(bytes, block, [&] {
        while (!atEnd(1)) lines.push_back(readLine(1));
    });
    return lines;
}

// The same, with the plain lines taken straight from the block: every other one, so that
// readLine goes on where takeLines stopped.
std::vector<Text> linesTaken(const std::string& bytes, std::size_t block) {
    std::vector<Text> lines;
    readBytes(bytes, block, [&] {
        bool take = false;
        auto everyOther = [&](std::string_view line) {
            take = !take;
            if (take) lines.emplace_back(line);
            return take;
        };
        while (!atEnd(1)) {
            takeLines(1, everyOther);
            if (!atEnd(1)) lines.push_back(readLine(1));
        }
    });
    return lines;
}

TEST(ReadLine, LineEndRulesAtEveryBlockSize) {
    struct Case {
        std::string bytes;
        std::vector<Text> lines;
    };
    std::vector<Case> cases = {
        {"A\r\nB\r\nC\r\n", {"A", "B", "C"}},
        {"A\r\nlast", {"A", "last"}},            // no final line end
        {"\r\n  \r\n", {"", "  "}},              // empty line, blanks kept
        {"ABC\nDEF\r\nG", {"ABC\nDEF", "G"}},    // a lone LF is data
        {"AB\n\rCD\rE", {"AB\n\rCD", "E"}},      // CR right after such an LF too
        {"A\rB\r\rC", {"A", "B", "", "C"}},      // lone CRs end lines
        {std::string("N\0UL\r\n", 6), {"NUL"}},  // NUL dropped
        // before the line ends are looked at: it stands between nothing
        {std::string("O*\n\0\r\nZZ 1\r\n", 12), {"O*\n\r\nZZ 1"}},
        {std::string("A\r\0\0\nB\r\0", 8), {"A", "B"}},
        {"one\r\ntwo\x1a"
         "three\r\n",
         {"one", "two"}},  // nothing after the 1Ah mark
        {"\x1a"
         "hidden",
         {}},
        {"", {}},
        {"\t tab \r\n", {"\t tab "}},
        {"\xff\x80\r\n", {"\xff\x80"}},
        {"one\r\ntwo\r\n\r\nthree\r\nfour\r\nfive\rsix\r\n\x1a\r\n",
         {"one", "two", "", "three", "four", "five", "six"}},
    };
    for (const Case& c : cases) {
        for (std::size_t block : {1, 2, 3, 5, 65536}) {
            EXPECT_EQ(allLines(c.bytes, block), c.lines)
                << "block " << block << " bytes " << c.bytes;
            EXPECT_EQ(linesTaken(c.bytes, block), c.lines)
                << "block " << block << " bytes " << c.bytes;
        }
    }
}

// After each line: whether it reads and writes as it stands, and where the channel stands.
TEST(ReadLine, VerbatimLinesAndPositionsAtEveryBlockSize) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::vector<std::pair<bool, std::int64_t>> lines;
        std::int64_t end;  // where the channel stands once it is at its end
    };
    const std::vector<Case> cases = {
        {.bytes = "A\r\nBC\r\n", .lines = {{true, 3}, {true, 7}}, .end = 7},
        {.bytes = "A\nB\r\n", .lines = {{true, 5}}, .end = 5},           // a LF kept as data
        {.bytes = "A\rB", .lines = {{false, 2}, {false, 3}}, .end = 3},  // a lone CR, no line end
        {.bytes = "A\0B\r\nC\r\n"s, .lines = {{false, 5}, {true, 8}}, .end = 8},  // a NUL dropped
        {.bytes = "\r\n\r\n", .lines = {{true, 2}, {true, 4}}, .end = 4},
        {.bytes = "A\r\n\x1a"
                  "B\r\n",
         .lines = {{true, 3}},
         .end = 3},  // the channel stops at the mark
        {.bytes = "A\x1a"
                  "B\r\n",
         .lines = {{false, 1}},
         .end = 1},
        {.bytes = "\x1a", .lines = {}, .end = 0},
        {.bytes = "", .lines = {}, .end = 0},
    };
    for (const Case& c : cases) {
        for (std::size_t block : {1, 2, 3, 5, 65536}) {
            std::vector<std::pair<bool, std::int64_t>> got;
            std::int64_t end = -1;
            readBytes(c.bytes, block, [&] {
                while (!atEnd(1)) {
                    readLine(1);
                    got.emplace_back(readVerbatim(1), readPosition(1));
                }
                end = readPosition(1);
            });
            EXPECT_EQ(got, c.lines) << "block " << block << " bytes " << c.bytes;
            EXPECT_EQ(end, c.end) << "block " << block << " bytes " << c.bytes;
        }
    }
}

// The bytes from where the channel stands up to the end given go over as they stand,
// after what the write channel holds; the read channel then has nothing more.
TEST(CopyBytes, TheBytesUpToTheEndAsTheyStand) {
    using namespace std::string_literals;
    const std::string bytes = "first\r\nN\0UL\nA\r\n"s + std::string(300, 'x') + "\r\n\x1atail";
    const auto end = static_cast<std::int64_t>(bytes.find('\x1a'));
    for (std::int64_t upTo : {end, end - 9, std::int64_t{7}, end + 100}) {
        for (std::size_t block : {1, 2, 3, 7, 65536}) {
            TestHost host;
            host.block = block;
            host.writeFile("IN", bytes);
            EXPECT_EQ(host.run(
                          [&] {
                              openFile("IN", 1, OpenMode::read);
                              openFile("OUT", 2, OpenMode::write);
                              writeLine(2, readLine(1) + "!");
                              copyBytes(1, 2, upTo);
                              EXPECT_TRUE(atEnd(1));
                              closeAllFiles();
                          },
                          {}, "TEST"),
                      0)
                << host.output;
            const auto copied = static_cast<std::size_t>(std::min<std::int64_t>(upTo, end + 6));
            EXPECT_EQ(host.readFile("OUT"), "first!\r\n" + bytes.substr(7, copied - 7))
                << "block " << block << " up to " << upTo;
        }
    }

    // A write that fails on the way: the failure report, and no file.
    TestHost host;
    host.outputTerminal = false;
    host.writeFile("IN", bytes);
    host.fault() = [](FileStep step, const std::string&) {
        return step == FileStep::write ? ENOSPC : 0;
    };
    EXPECT_EQ(host.run(
                  [&] {
                      openFile("IN", 1, OpenMode::read);
                      openFile("OUT", 2, OpenMode::write);
                      copyBytes(1, 2, end);
                  },
                  {}, "TEST"),
              255);
    EXPECT_TRUE(test::endsWithReportLine(host.output, failureMessage(diskFull), "TEST"))
        << host.output;
    EXPECT_EQ(host.listing(), std::vector<std::string>{"IN"});
}

TEST(ReadField, FieldRules) {
    struct Case {
        std::string bytes;
        std::vector<Text> fields;
    };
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
        {"A\nB\r\n", {"AB"}},          // a line feed inside is dropped
        {"A\n\rB,C", {"AB", "C"}},     // and a CR right after it
        {"\t\"Q R\" S\r\n", {"Q R"}},  // after trimming, a quote takes what it holds
        {std::string("A\0B\r\n", 5), {"AB"}},
        // A dropped NUL stands between nothing, at a line end too.
        {std::string("A\n\0\rB,C\r\0\nD", 11), {"AB", "C", "D"}},
        {std::string("\"Q\" \0,R", 7), {"Q", "R"}},
        {"LAST", {"LAST"}},
    };
    for (const Case& c : cases) {
        for (std::size_t block : {1, 2, 65536}) {
            readBytes(c.bytes, block, [&] {
                for (const Text& field : c.fields) EXPECT_EQ(readField(1), field) << c.bytes;
            });
        }
    }
}

TEST(AtEndAndLength, MarkAndPhysicalEnd) {
    readBytes(
        "AB\x1a"
        "CD",
        65536, [] {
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
    EXPECT_EQ(host.run(
                  [] {
                      openFile("OUT", 1, OpenMode::write);
                      writeLine(1, "NNNN");
                      writeLine(1, "");
                      openFile("EMPTY", 2, OpenMode::write);
                      closeAllFiles();
                  },
                  {}, "TEST"),
              0);
    EXPECT_EQ(host.readFile("OUT"), "NNNN\r\n\r\n");
    EXPECT_EQ(host.readFile("EMPTY"), "");
    EXPECT_EQ(host.listing(), (std::vector<std::string>{"EMPTY", "OUT"}));
}

TEST(CopyLines, WritesWhatWriteLineWouldAndLeavesLongLinesToReadLine) {
    using namespace std::string_literals;
    const std::string bytes = "DE A\r\nB\nC\r\n\r\nN\0UL\r\nlast\rmore\r\nBx\r\nlast\r\nend"s;
    for (std::size_t block : {1, 2, 3, 7, 65536}) {
        TestHost host;
        host.block = block;
        host.writeFile("IN", bytes);
        int code = host.run(
            [] {
                openFile("IN", 1, OpenMode::read);
                openFile("OUT", 2, OpenMode::write);
                // Lines that begin with B are dropped, two lines of "--" go before each
                // that begins with "la"; readLine's lines get the same.
                auto copy = [](std::string_view line) -> LineCopy {
                    if (line.starts_with("B")) return LineCopy::dropped();
                    if (line.starts_with("la")) return LineCopy::after(2, "--");
                    return LineCopy::copied();
                };
                while (!atEnd(1)) {
                    copyLines(1, 2, copy);
                    if (atEnd(1)) break;
                    Text line = readLine(1);
                    LineCopy what = copy(line);
                    if (what.action == LineCopy::Action::drop) continue;
                    for (int i = 0; i < what.count; ++i) writeLine(2, Text(what.before));
                    writeLine(2, line);
                }
                closeAllFiles();
            },
            {}, "TEST");
        EXPECT_EQ(code, 0) << host.output;
        EXPECT_EQ(host.readFile("OUT"),
                  "DE A\r\n\r\nNUL\r\n--\r\n--\r\nlast\r\nmore\r\n--\r\n--\r\nlast\r\nend\r\n")
            << "block " << block;
    }

    // A plain line one byte longer than a text is not taken: readLine refuses it.
    TestHost host;
    host.block = 65536;
    host.outputTerminal = false;
    host.inputTerminal = false;
    host.writeFile("IN",
                   std::string(textLimit, 'A') + "\r\n" + std::string(textLimit + 1, 'B') + "\r\n");
    std::size_t taken = 0;
    EXPECT_EQ(host.run(
                  [&] {
                      openFile("IN", 1, OpenMode::read);
                      auto count = [&](std::string_view line) {
                          return taken += line.size(), true;
                      };
                      while (!atEnd(1)) {
                          takeLines(1, count);
                          readLine(1);
                      }
                  },
                  {}, "TEST"),
              255);
    EXPECT_EQ(taken, textLimit);
    EXPECT_TRUE(test::endsWithReportLine(host.output, failureMessage(illegalFunctionCall), "TEST"));
}

TEST(OpenFile, NameChecksAndHostRefusals) {
    struct Case {
        std::string name;
        OpenMode mode;
        int failure;
    };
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
        host.run(
            [&] {
                bool opened = withErrorTrap([&] { openFile(c.name, 1, c.mode); },
                                            [&] { EXPECT_EQ(lastFailure(), c.failure) << c.name; });
                EXPECT_FALSE(opened) << c.name << " opened";
            },
            {}, "TEST");
    }
}

TEST(OpenFile, ChannelsAndSharing) {
    TestHost host;
    host.outputTerminal = false;
    host.writeFile("A", "x");
    host.run(
        [] {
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
        },
        {}, "TEST");
}

#ifdef EDQUOT
constexpr int quotaExceeded = EDQUOT;
#else
constexpr int quotaExceeded = ENOSPC;  // Windows has no errno of its own for a quota
#endif

// Each of these ends in the failure report with its failure, the output piped; a file
// being written when it comes appears not at all, and an earlier one stays as it was.
TEST(TextFiles, FailuresEndInTheReportLineAndLoseNothing) {
    struct Case {
        std::string label;
        std::function<void(TestHost&)> setup;
        std::function<void()> body;
        int failure;
        std::vector<std::string> listing;  // the files after the run
    };
    const std::string earlier = "earlier\r\n";
    auto withFile = [](std::string name, std::string bytes) {
        return [=](TestHost& host) { host.writeFile(name, bytes); };
    };
    auto partialWrite = [] {
        openFile("OUT", 1, OpenMode::write);
        writeLine(1, "partial");
        readLine(7);
    };
    std::vector<Case> cases = {
        {"a line past the end",
         withFile("IN", "only\r\n"),
         [] {
             openFile("IN", 1, OpenMode::read);
             readLine(1);
             readLine(1);
         },
         inputPastEndOfFile,
         {"IN"}},
        {"a line over the limit",
         withFile("IN", std::string(32767, 'x') + "\r\n" + std::string(32768, 'y')),
         [] {
             openFile("IN", 1, OpenMode::read);
             EXPECT_EQ(readLine(1).size(), 32767u);
             readLine(1);
         },
         illegalFunctionCall,
         {"IN"}},
        {"a third field of two",
         withFile("IN", "A\r\nB\r\n"),
         [] {
             openFile("IN", 1, OpenMode::read);
             readField(1);
             readField(1);
             readField(1);
         },
         inputPastEndOfFile,
         {"IN"}},
        {"a failure while writing", [](TestHost&) {}, partialWrite, badFileNameOrNumber, {}},
        {"a failure while writing over an earlier file",
         withFile("OUT", earlier),
         partialWrite,
         badFileNameOrNumber,
         {"OUT"}},
    };
    // Every refusal of the host while a file is written, mapped to its failure.
    struct Fault {
        FileStep step;
        int error;
        int failure;
    };
    for (Fault fault : {
             Fault{FileStep::write, ENOSPC, diskFull},
             Fault{FileStep::write, EIO, deviceIoError},
             Fault{FileStep::write, EACCES, pathFileAccessError},
             Fault{FileStep::flush, ENOSPC, diskFull},
             Fault{FileStep::flush, EIO, deviceIoError},
             Fault{FileStep::close, quotaExceeded, diskFull},
             Fault{FileStep::publish, EACCES, pathFileAccessError},
             Fault{FileStep::publish, EROFS, permissionDenied},
             Fault{FileStep::create, ENOSPC, tooManyFiles},
             Fault{FileStep::create, EMFILE, tooManyFiles},
             Fault{FileStep::openWrite, EROFS, permissionDenied},
         }) {
        cases.push_back({"errno " + std::to_string(fault.error) + " at step " +
                             std::to_string(static_cast<int>(fault.step)),
                         [=](TestHost& host) {
                             host.block = 4;
                             host.writeFile("OUT", earlier);
                             host.fault() = [fault](FileStep step, const std::string&) {
                                 return step == fault.step ? fault.error : 0;
                             };
                         },
                         [] {
                             openFile("OUT", 1, OpenMode::write);
                             writeLine(1, "some text to write");
                             closeFile(1);
                         },
                         fault.failure,
                         {"OUT"}});
    }
    for (const Case& c : cases) {
        TestHost host;
        host.outputTerminal = false;
        c.setup(host);
        EXPECT_EQ(host.run(c.body, {}, "TEST"), 255) << c.label;
        EXPECT_TRUE(test::endsWithReportLine(host.output, failureMessage(c.failure), "TEST"))
            << c.label << ": " << host.output;
        EXPECT_EQ(host.listing(), c.listing) << c.label;
        if (host.exists("OUT")) {
            EXPECT_EQ(host.readFile("OUT"), earlier) << c.label;
        }
    }
}

}  // namespace
}  // namespace kel
