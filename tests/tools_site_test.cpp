// Where the stand-ins find a site's directories: FLG.PRM read as flag and kvt read it.
#include <gtest/gtest.h>

#include "tests/support/scratch_site.h"
#include "tools/site.h"

namespace kel::tools {
namespace {

using test::scratch::InDirectory;
using test::scratch::ScratchDir;
using test::scratch::writeBytes;

TEST(ToolsSite, ReadsFlgPrmAsTheProgramsDo) {
    const struct {
        std::string bytes;
        std::string traffic;
        std::string exchange;
    } cases[] = {
        {"C:\\TRENDAL\r\nC:TFC\r\nC:EXCH\r\n", "TFC", "EXCH"},
        {"C:\\TRENDAL,C:\\TFC, \"C:EX CH\" \r\n", "/TFC", "EX CH"},
        // A line feed is dropped with the carriage return right after it: "AB", then "C".
        {"A\n\rB,C,D\r\n", "C", "D"},
        {"X,A\n\rB,C\r\n", "AB", "C"},
        // Blanks and a tab before a quote: the text between the quotes.
        {"X,Y,\t\"Q R\" S\r\n", "Y", "Q R"},
    };
    for (const auto& c : cases) {
        ScratchDir site;
        writeBytes(site / "flg.prm", c.bytes);  // found without regard to case
        InDirectory inSite(site.path());
        std::string error;
        const auto directories = readParameterFile(error);
        ASSERT_TRUE(directories) << error << " " << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(directories->trafficDirectory, c.traffic);
        EXPECT_EQ(directories->exchangeDirectory, c.exchange);
    }
}

TEST(ToolsSite, AParameterFileThatCannotServe) {
    ScratchDir site;
    InDirectory inSite(site.path());
    std::string error;
    EXPECT_FALSE(readParameterFile(error));
    EXPECT_NE(error.find("cannot open ./FLG.PRM: No such file"), std::string::npos) << error;

    writeBytes(site / "FLG.PRM", "C:\\TRENDAL\r\nC:TFC\r\n");
    EXPECT_FALSE(readParameterFile(error));
    EXPECT_NE(error.find("holds fewer than three entries"), std::string::npos) << error;
}

}  // namespace
}  // namespace kel::tools
