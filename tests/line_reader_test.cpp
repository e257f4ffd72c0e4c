#include <gtest/gtest.h>

#include "common/textfile.h"
#include "tests/support/channel_reading.h"

namespace kel {
namespace {

using test::readBytes;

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

}  // namespace
}  // namespace kel
