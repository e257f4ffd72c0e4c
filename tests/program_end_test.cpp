/*
 * Runs small programs on a test host and checks what is reported when they end: exit code 255
 * after an error, 0 after a stop. Files and keys are set up first, run() takes the program to its
 * end, and the screen or the collected output is read afterwards. With outputTerminal false the
 * report is looked for in host.output.
 */
#include <gtest/gtest.h>

#include "common/console.h"
#include "common/program_end.h"
#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

TEST(FailureReport, LineOnTheScreenWrappedAndTheKeyWait) {
    TestHost host;
    host.writeFile("IN", "");
    host.typeAhead("x");  // typed before the report: discarded
    // The wait ends with this key at time 5, hence the check of now() below; had the x counted,
    // the run would have ended earlier.
    host.keyAt(5, "y");
    EXPECT_EQ(host.run(
                  [] {
                      openFile("IN", 1, OpenMode::read);
                      locate(10, 1);
                      readLine(1);
                  },
                  {}, "FLAG"),
              255);
    const Screen& s = host.screen;
    // The line is 85 characters: written a character at a time, it runs on past column
    // 80 into the next row.
    Text text = test::rowText(s, 11) + test::trimmedRow(s, 12);
    // The 76 are 22 for the message, 9 for " in line ", 14 for the words in place of a number, 11
    // for " in module ", the name padded to 8, and 12 for " at address ".
    EXPECT_EQ(text.substr(0, 76),
              "Input past end of file in line No line number in module FLAG     at address ");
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
    EXPECT_EQ(host.output.substr(0, 69),
              "\nFile not found in line No line number in module KVT      at address ");
    EXPECT_EQ(host.output.size(), 69u + 9 + 1);
    EXPECT_EQ(host.output.find("Hit any key"), std::string::npos);
}

TEST(FailureReport, CallSitesHaveTheirOwnStableAddresses) {
    auto address = [](void (*program)()) {
        TestHost host;
        host.outputTerminal = false;
        host.run(program, {}, "T");
        // The 9 characters of the address and the one that closes the line.
        return host.output.substr(host.output.size() - 10);
    };
    auto first = [] { openFile("MISSING", 1, OpenMode::read); };
    // The same body again on purpose: only the place of the call differs.
    auto second = [] { openFile("MISSING", 1, OpenMode::read); };
    EXPECT_EQ(address(first), address(first));
    EXPECT_NE(address(first), address(second));
}

TEST(StopReport, StopAndExitCodeZero) {
    TestHost host;
    host.keyAt(1, "k");
    EXPECT_EQ(host.run(
                  [] {
                      locate(14, 1);
                      stopProgram();
                  },
                  {}, "KVT"),
              0);
    // 58 is the 4 of STOP and the 54 of the fixed wording.
    EXPECT_EQ(test::trimmedRow(host.screen, 16).substr(0, 58),
              "STOP in line No line number in module KVT      at address ");
    EXPECT_EQ(test::trimmedRow(host.screen, 18), "Hit any key to return to system");
}

}  // namespace
}  // namespace kel
