#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

// The blocks that the program was given, as a test host hands them over.
struct CountingHost : test::TestHost {
    std::vector<std::size_t> reads;
    int readFile(int handle, char* buffer, std::size_t max, std::size_t& got) override {
        int failure = TestHost::readFile(handle, buffer, max, got);
        if (!failure && got > 0) reads.push_back(got);
        return failure;
    }
    using TestHost::readFile;
};

// Batched files are read and written in large pieces, but the program meets the same
// small blocks and the same files as without.
TEST(TestHost, BatchedFilesGiveTheSameBlocksAndFiles) {
    const std::string text = "FIRST LINE\r\nSECOND\r\n" + std::string(20000, 'X') + "\r\nLAST\r\n";
    for (bool batched : {false, true}) {
        CountingHost host;
        host.block = 3;
        host.batchedFiles = batched;
        host.inputTerminal = false;
        host.outputTerminal = false;
        host.writeFile("IN", text);
        std::vector<Text> lines;
        int code = host.run(
            [&] {
                openFile("IN", 1, OpenMode::read);
                openFile("OUT", 2, OpenMode::write);
                while (!atEnd(1)) {
                    lines.push_back(readLine(1));
                    writeLine(2, lines.back());
                }
                closeFile(2);
                closeFile(1);
            },
            {}, "TEST");
        ASSERT_EQ(code, 0) << host.output;
        EXPECT_EQ(lines.size(), 4u);
        EXPECT_EQ(host.readFile("OUT"), text) << "batched " << batched;
        EXPECT_EQ(host.reads.size(), (text.size() + 2) / 3) << "batched " << batched;
        EXPECT_EQ(*std::max_element(host.reads.begin(), host.reads.end()), 3u);
        EXPECT_TRUE(host.temporaryFiles().empty());
    }
}

}  // namespace
}  // namespace kel
