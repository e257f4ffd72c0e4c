// The tools' reading of lines and their summary header, which must agree with kvt's.
#include <gtest/gtest.h>

#include "tools/dos_lines.h"
#include "tools/kvt_receive.h"
#include "tools/summary_header.h"

namespace kel::tools {
namespace {

std::vector<std::string> texts(const DosLines& split) {
    std::vector<std::string> result;
    for (const auto& line : split.lines) result.push_back(line.text);
    return result;
}

TEST(ToolsDosLines, SplitsAsTheProgramsRead) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\r\nB", {"A", "B"}},               // the last line needs no line end
        {"A\rB\r", {"A", "B"}},               // CR alone ends a line
        {"A\nB\r\n", {"A\nB"}},               // a lone LF is data
        {"A\n\rB\r\n", {"A\n\rB"}},           // and so is a CR directly after it
        {"A\r\n\r\n\r\n", {"A", "", ""}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"*\0**\r\n"s, {"***"}},              // NUL bytes are dropped
        {"A\r\n\0"s, {"A", ""}},              // a lone NUL still makes a line
        {"A\r\nB\x1a" "C\r\n", {"A", "B"}},   // nothing after the end-of-file mark
        {"\x1a" "A", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(splitDosLines(c.bytes)), c.lines) << testing::PrintToString(c.bytes);
}

TEST(ToolsDosLines, LinesCoverTheBytesUpToTheMark) {
    const std::string bytes = "A\r\n\nB\r\rC\x1a" "D";
    const DosLines split = splitDosLines(bytes);
    ASSERT_EQ(split.dataEnd, bytes.find('\x1a'));
    std::size_t at = 0;
    for (const auto& line : split.lines) {
        EXPECT_EQ(line.begin, at);
        at = line.end;
    }
    EXPECT_EQ(at, split.dataEnd);
}

TEST(ToolsSummaryHeader, BuiltAsKvtBuildsIt) {
    const struct {
        std::string name;
        PrecedenceCounts counts;  // flash, immediate, priority, routine
        std::string header;
    } cases[] = {
        {"&KE42", {0, 0, 0, 0}, "ATS KE42 TFC ()"},
        {"&KE42", {0, 0, 0, 3}, "ATS KE42 TFC (3 R)"},
        {"&KE42", {1, 0, 0, 0}, "ATS KE42 TFC (1 ZZ)"},
        {"&KE42", {0, 0, 2, 0}, "ATS KE42 TFC (2 PP)"},
        {"&KE42", {1, 0, 0, 3}, "ATS KE42 TFC (1 ZZ, 3 R)"},
        {"&KE42", {0, 4, 2, 0}, "ATS KE42 TFC (4 OO, 2 PP)"},
        {"&KE42", {1, 4, 2, 3}, "ATS KE42 TFC (1 ZZ, 4 OO, 2 PP, 3 R)"},
        {"&KE42", {12, 0, 0, 150}, "ATS KE42 TFC (12 ZZ, 150 R)"},
        {"&KE42", {0, 4, 0, 0}, "ATS KE42 TFC (4 OO)"},
        {"&KEO7", {0, 0, 0, 3}, "ATS KEO 7 TFC (3 R)"},      // a blank after the first KEO only
        {"&KEOKEO", {0, 0, 0, 0}, "ATS KEO KEO TFC ()"},
        {"X", {0, 0, 0, 0}, "ATS  TFC ()"},                  // a one-character name gives nothing
        {"&KE42 ", {0, 0, 0, 1}, "ATS KE42  TFC (1 R)"},      // trailing blanks of the argument stay
        {"&KE42", {0, 0, 40000, 0}, "ATS KE42 TFC (40000 PP)"},
    };
    for (const auto& c : cases) EXPECT_EQ(summaryHeader(c.name, c.counts), c.header) << c.name;
}

TEST(ToolsSummaryHeader, CountsByKvtsTest) {
    const std::string traffic =
        "ZZ 123\r\nZ 123\r\nZ  123\r\nZ 1\r\nRR 100\r\nR  5\r\nRP 123\r\nZZ ABC\r\nzz 123\r\n"
        "PP 1\r\nP  9\r\nOO 1\r\nO 22\r\nNNNN\r\n";
    const auto lines = splitDosLines(traffic).lines;
    EXPECT_EQ(countPrecedences(lines, 0), (PrecedenceCounts{3, 2, 2, 2}));
    EXPECT_EQ(countPrecedences(lines, 3), (PrecedenceCounts{0, 2, 2, 2}));
}

TEST(ToolsSummaryHeader, ExpectedHeaderOfTheWorkedExample) {
    const std::string transfer =
        "ATS KE42 TFC (1 ZZ, 1 PP)\r\n\r\nDE STATION\r\nPP 123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n"
        "DE STATION NR 7\r\nZZ 045\r\n\r\n\r\n\r\n\r\nNNNN\r\n";
    EXPECT_EQ(expectedHeader("&KE42", transfer), "ATS KE42 TFC (1 ZZ, 1 PP)");
    // kvt upper-cases its argument, so a name kept in lower case on disk means the same.
    EXPECT_EQ(expectedHeader("&ke42", transfer), "ATS KE42 TFC (1 ZZ, 1 PP)");
    // Bytes above 127 stand on disk as their code page 437 characters.
    EXPECT_EQ(expectedHeader("&\xc3\x87" "1", "H\r\n\r\n"), "ATS \x80" "1 TFC ()");
    EXPECT_EQ(expectedHeader("&\xe2\x82\xac", "H\r\n\r\n"), std::nullopt);  // no such character
}

}  // namespace
}  // namespace kel::tools
