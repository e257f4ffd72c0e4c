#include <gtest/gtest.h>

#include "common/textfile.h"
#include "tests/support/channel_reading.h"

namespace kel {
namespace {

using test::readBytes;

TEST(ReadField, FieldRules) {
    struct Case {
        std::string bytes;
        std::vector<Text> fields;
    };
    std::vector<Case> cases = {
        {"A\r\nB\r\nC\r\n", {"A", "B", "C"}},
        {"A,B,C\r\n", {"A", "B", "C"}},
        {"A,B\r\nC\r\n", {"A", "B", "C"}},
        {" C:\\TRAFFIC  \r\n", {"C:\\TRAFFIC"}},
        {"\tX\r\n", {"X"}},
        {"X\t\t\r\n", {"X\t\t"}},
        {"\"A, B \" ,C\r\n", {"A, B ", "C"}},
        {"\"A\r\nB\"\r\nC", {"A\r\nB", "C"}},
        {"\"AB\"CD\r\n", {"AB", "CD"}},
        {"A\nB\r\n", {"AB"}},          // a line feed inside is dropped
        {"A\n\rB,C", {"AB", "C"}},     // and a CR right after it
        {"\t\"Q R\" S\r\n", {"Q R"}},  // after trimming, a quote takes what it holds
        {std::string("A\0B\r\n", 5), {"AB"}},
        // A dropped NUL stands between nothing, at a line end too.
        {std::string("A\n\0\rB,C\r\0\nD", 11), {"AB", "C", "D"}},
        {std::string("\"Q\" \0,R", 7), {"Q", "R"}},
        {"LAST", {"LAST"}},
    };
    for (const Case& c : cases) {
        for (std::size_t block : {1, 2, 65536}) {
            readBytes(c.bytes, block, [&] {
                for (const Text& field : c.fields) EXPECT_EQ(readField(1), field) << c.bytes;
            });
        }
    }
}

}  // namespace
}  // namespace kel
