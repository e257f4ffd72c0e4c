#include <gtest/gtest.h>

#include "common/error_trap.h"
#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

TEST(OpenFile, NameChecksAndHostRefusals) {
    struct Case {
        std::string name;
        OpenMode mode;
        int failure;
    };
    std::vector<Case> cases = {
        {"", OpenMode::read, badFileNameOrNumber},
        {"A*B", OpenMode::read, badFileName},
        {"A?", OpenMode::write, badFileName},
        {"A\"B", OpenMode::read, badFileName},
        {"A+B", OpenMode::read, badFileName},
        {"A|B", OpenMode::read, badFileName},
        {"AB:C", OpenMode::read, badFileName},
        {"1:B", OpenMode::read, badFileName},
        {"AB:", OpenMode::read, badFileName},
        {std::string("A\x1f"), OpenMode::read, badFileName},
        {"MISSING", OpenMode::read, fileNotFound},
        {"NODIR\\X", OpenMode::read, pathNotFound},
        {"NODIR\\X", OpenMode::write, pathNotFound},
        {"FILE\\X", OpenMode::read, pathNotFound},
        {"DIR", OpenMode::read, pathFileAccessError},
        {"DIR", OpenMode::write, pathFileAccessError},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.outputTerminal = false;
        host.writeFile("FILE", "x");
        host.makeDirectory("DIR");
        host.run(
            [&] {
                bool opened = withErrorTrap([&] { openFile(c.name, 1, c.mode); },
                                            [&] { EXPECT_EQ(lastFailure(), c.failure) << c.name; });
                EXPECT_FALSE(opened) << c.name << " opened";
            },
            {}, "TEST");
    }
}

TEST(OpenFile, ChannelsAndSharing) {
    TestHost host;
    host.outputTerminal = false;
    host.writeFile("A", "x");
    host.run(
        [] {
            auto failureOf = [](auto call) {
                try {
                    call();
                } catch (const Failure& failure) {
                    return failure.number;
                }
                return 0;
            };
            EXPECT_EQ(failureOf([] { openFile("A", 0, OpenMode::read); }), badFileNameOrNumber);
            EXPECT_EQ(failureOf([] { openFile("A", 256, OpenMode::read); }), badFileNameOrNumber);
            EXPECT_EQ(failureOf([] { openFile("A", 1, OpenMode::read); }), 0);
            EXPECT_EQ(failureOf([] { openFile("A", 1, OpenMode::read); }), fileAlreadyOpen);
            EXPECT_EQ(failureOf([] { openFile("a", 2, OpenMode::read); }), 0);  // both reading
            EXPECT_EQ(failureOf([] { openFile("c:A", 3, OpenMode::write); }), fileAlreadyOpen);
            EXPECT_EQ(failureOf([] { readLine(9); }), badFileNameOrNumber);
            EXPECT_EQ(failureOf([] { writeLine(1, "x"); }), badFileMode);
            closeFile(9);  // a channel that is not open is passed over
            closeAllFiles();
            EXPECT_EQ(failureOf([] { openFile("B", 1, OpenMode::write); }), 0);
            EXPECT_EQ(failureOf([] { atEnd(1); }), badFileMode);
            EXPECT_EQ(failureOf([] { readLine(1); }), inputPastEndOfFile);
            EXPECT_EQ(failureOf([] { readField(1); }), inputPastEndOfFile);
        },
        {}, "TEST");
}

}  // namespace
}  // namespace kel
