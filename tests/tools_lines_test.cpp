// The tools' summary header, which must agree with kvt's.
#include <gtest/gtest.h>

#include "common/line_splitter.h"
#include "tools/kvt_receive.h"
#include "tools/summary_header.h"

namespace kel::tools {
namespace {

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
    const auto lines = splitTextLines(traffic).lines;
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
