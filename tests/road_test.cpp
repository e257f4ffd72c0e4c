// The road of one message through both programs and the refiler between them.
#include <gtest/gtest.h>

#include <sstream>

#include "flag/flag.h"
#include "kvt/kvt.h"
#include "tests/support/test_host.h"
#include "tools/trendal.h"

namespace kel {
namespace {

TEST(Road, WorkedExampleThroughFlagTheRefilerAndKvt) {
    const std::string message =
        "HEADER\r\nDE STATION\r\nPP 123\r\n\r\nTEXT\r\nNNNN\r\nDE STATION NR 7\r\nZZ "
        "045\r\nNNNN\r\n";
    // Against the input, HEADER and the blank line after PP 123 are gone, and four empty lines now
    // stand before each NNNN.
    const std::string refiled =
        "DE STATION\r\nPP 123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\nDE STATION NR 7\r\nZZ 045\r\n"
        "\r\n\r\n\r\n\r\nNNNN\r\n";
    std::string site;
    {
        test::TestHost host;
        host.install();
        host.writeFile("EXCH/M42.M$", message);
        ASSERT_EQ(host.run(flagProgram, {"42"}, flagModule), 0);
        // The first message, through its NNNN line, is exactly 40 bytes, so the split puts one
        // "*** " line ahead of each message.
        EXPECT_EQ(host.readFile("TFC/&KE42"),
                  "*** \r\n" + refiled.substr(0, 40) + "*** \r\n" + refiled.substr(40));

        // kvt refuses the traffic until it is refiled.
        ASSERT_EQ(host.run(kvtProgram, {"&KE42"}, kvtModule), 0);
        // The refusing run still returns 0, so the absent output file is what shows the refusal.
        EXPECT_FALSE(host.exists("EXCH/&KE42.R"));

        std::ostringstream out, err;
        ASSERT_EQ(tools::runTrendal({host.path("TFC/&KE42")}, out, err), 0) << err.str();
        EXPECT_EQ(host.readFile("TFC/&KE42"), refiled);

        ASSERT_EQ(host.run(kvtProgram, {"&ke42"}, kvtModule), 0);
        // The counts come from the ZZ 045 and PP 123 lines, with ZZ named first although its
        // message comes second.
        EXPECT_EQ(host.readFile("EXCH/&KE42.R"), "ATS KE42 TFC (1 ZZ, 1 PP)\r\n\r\n" + refiled);
        EXPECT_EQ(host.readFile("TFC/&KE42"), refiled);
        EXPECT_EQ(host.readFile("EXCH/M42.M$"), message);
        // An exact listing also catches stray leftover files.
        EXPECT_EQ(host.listing(), (std::vector<std::string>{"EXCH", "EXCH/&KE42.R", "EXCH/M42.M$",
                                                            "FLG.PRM", "TFC", "TFC/&KE42"}));
    }
}

}  // namespace
}  // namespace kel
