#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

// The blocks that the program was given, as a test host hands them over.
struct CountingHost : test::TestHost {
    using TestHost::TestHost;
    std::vector<std::size_t> reads;
    int readFile(int handle, char* buffer, std::size_t max, std::size_t& got) override {
        int failure = TestHost::readFile(handle, buffer, max, got);
        if (!failure && got > 0) reads.push_back(got);
        return failure;
    }
    using TestHost::readFile;
};

// Files in memory are read and written with no system call at all, but the program
// meets the same small blocks and the same files as on the file system.
TEST(TestHost, MemoryFilesGiveTheSameBlocksAndFiles) {
    const std::string text = "FIRST LINE\r\nSECOND\r\n" + std::string(20000, 'X') + "\r\nLAST\r\n";
    for (bool inMemory : {false, true}) {
        auto made = inMemory ? std::make_unique<CountingHost>(test::TestHost::InMemory{})
                             : std::make_unique<CountingHost>();
        CountingHost& host = *made;
        host.block = 3;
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
        EXPECT_EQ(host.readFile("OUT"), text) << "in memory " << inMemory;
        EXPECT_EQ(host.reads.size(), (text.size() + 2) / 3) << "in memory " << inMemory;
        EXPECT_EQ(*std::max_element(host.reads.begin(), host.reads.end()), 3u);
        EXPECT_TRUE(host.temporaryFiles().empty());
    }
}

// Files in memory stand under the names as the program builds them, appear only at
// their close, and are read as they were when opened.
TEST(TestHost, MemoryFilesAppearAtTheCloseAndAreReadAsOpened) {
    test::TestHost host(test::TestHost::InMemory{});
    host.writeFile("TFC\\&KE42", "OLD");
    int reading = -1, writing = -1, other = -1;
    EXPECT_EQ(host.openFile("tfc\\&ke42", OpenMode::read, reading), fileNotFound);
    ASSERT_EQ(host.openFile("TFC\\&KE42", OpenMode::read, reading), 0);
    FileIdentity before, after;
    ASSERT_EQ(host.fileIdentity(reading, before), 0);
    ASSERT_EQ(host.openFile("TFC\\&KE42", OpenMode::write, writing), 0);
    ASSERT_EQ(host.writeFile(writing, "NEW!", 4), 0);
    EXPECT_EQ(host.readFile("TFC\\&KE42"), "OLD");
    EXPECT_EQ(host.temporaryFiles(), std::vector<std::string>{"TFC\\&KE42"});
    ASSERT_EQ(host.closeFile(writing), 0);
    EXPECT_EQ(host.readFile("TFC\\&KE42"), "NEW!");
    EXPECT_TRUE(host.temporaryFiles().empty());

    char bytes[8] = {};
    std::size_t got = 0;
    ASSERT_EQ(host.readFile(reading, bytes, sizeof bytes, got), 0);
    EXPECT_EQ(std::string(bytes, got), "OLD");  // the file that was opened
    ASSERT_EQ(host.fileIdentity(reading, after), 0);
    EXPECT_EQ(after, before);
    host.closeFile(reading);
    ASSERT_EQ(host.openFile("TFC\\&KE42", OpenMode::read, reading), 0);
    ASSERT_EQ(host.fileIdentity(reading, after), 0);
    EXPECT_NE(after, before);  // a new file under the old name

    ASSERT_EQ(host.openFile("EXCH\\GONE", OpenMode::write, other), 0);
    ASSERT_EQ(host.writeFile(other, "NEVER", 5), 0);
    host.discardFile(other);
    EXPECT_FALSE(host.exists("EXCH\\GONE"));
    EXPECT_EQ(host.listing(), std::vector<std::string>{"TFC\\&KE42"});
}

}  // namespace
}  // namespace kel
