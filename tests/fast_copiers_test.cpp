#include <gtest/gtest.h>

#include <cerrno>

#include "common/strings.h"
#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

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

}  // namespace
}  // namespace kel
