// A whole file split into lines with the place of each, as the channels read them.
#include <gtest/gtest.h>

#include "common/line_splitter.h"

namespace kel {
namespace {

std::vector<std::string> texts(const TextLines& split) {
    std::vector<std::string> result;
    for (const auto& line : split.lines) result.push_back(line.text);
    return result;
}

TEST(SplitTextLines, SplitsAsTheProgramsRead) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\r\nB", {"A", "B"}},               // the last line needs no line end
        {"A\rB\r", {"A", "B"}},               // CR alone ends a line
        {"A\nB\r\n", {"A\nB"}},               // a lone LF is data
        {"A\n\rB\r\n", {"A\n\rB"}},           // and so is a CR directly after it
        {"A\r\n\r\n\r\n", {"A", "", ""}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"*\0**\r\n"s, {"***"}},              // NUL bytes are dropped
        {"A\r\n\0"s, {"A", ""}},              // a lone NUL still makes a line
        {"A\r\nB\x1a" "C\r\n", {"A", "B"}},   // nothing after the end-of-file mark
        {"\x1a" "A", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(splitTextLines(c.bytes)), c.lines) << testing::PrintToString(c.bytes);
}

TEST(SplitTextLines, LinesCoverTheBytesUpToTheMark) {
    const std::string bytes = "A\r\n\nB\r\rC\x1a" "D";
    const TextLines split = splitTextLines(bytes);
    ASSERT_EQ(split.dataEnd, bytes.find('\x1a'));
    std::size_t at = 0;
    for (const auto& line : split.lines) {
        EXPECT_EQ(line.begin, at);
        at = line.end;
    }
    EXPECT_EQ(at, split.dataEnd);
}

}  // namespace
}  // namespace kel
