#include <gtest/gtest.h>

#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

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

}  // namespace
}  // namespace kel
