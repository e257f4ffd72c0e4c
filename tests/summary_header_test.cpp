#include <gtest/gtest.h>

#include "common/summary_header.h"

namespace kel {
namespace {

TEST(SummaryHeader, BuiltAsKvtBuildsIt) {
    const struct {
        std::string name;
        Census counts;  // flash, immediate, priority, routine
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
        {"&KEO7", {0, 0, 0, 3}, "ATS KEO 7 TFC (3 R)"},  // a blank after the first KEO only
        {"&KEOKEO", {0, 0, 0, 0}, "ATS KEO KEO TFC ()"},
        {"X", {0, 0, 0, 0}, "ATS  TFC ()"},               // a one-character name gives nothing
        {"&KE42 ", {0, 0, 0, 1}, "ATS KE42  TFC (1 R)"},  // trailing blanks of the argument stay
        {"&KE42", {0, 0, 40000, 0}, "ATS KE42 TFC (40000 PP)"},
    };
    for (const auto& c : cases) EXPECT_EQ(summaryHeader(c.name, c.counts), c.header) << c.name;
}

}  // namespace
}  // namespace kel
