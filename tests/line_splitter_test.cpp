// A whole file split into lines with the place of each, as the channels read them.
#include <gtest/gtest.h>

#include "common/line_splitter.h"

#include <cstdint>
#include <string>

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
        {"A\r\nB", {"A", "B"}},      // the last line needs no line end
        {"A\rB\r", {"A", "B"}},      // CR alone ends a line
        {"A\nB\r\n", {"A\nB"}},      // a lone LF is data
        {"A\n\rB\r\n", {"A\n\rB"}},  // and so is a CR directly after it
        {"A\r\n\r\n\r\n", {"A", "", ""}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"*\0**\r\n"s, {"***"}},  // NUL bytes are dropped
        {"A\r\n\0"s, {"A", ""}},  // a lone NUL still makes a line
        // A dropped NUL stands between nothing: LF NUL CR is LF CR, CR NUL LF is CR LF.
        {"DE X\r\nO*\n\0\r\nZZ 001\r\n"s, {"DE X", "O*\n\r\nZZ 001"}},
        {"A\r\0\0\nB\r\0"s, {"A", "B"}},
        {"A\r\nB\x1a"
         "C\r\n",
         {"A", "B"}},  // nothing after the end-of-file mark
        {"\x1a"
         "A",
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(splitTextLines(c.bytes)), c.lines) << testing::PrintToString(c.bytes);
}

TEST(SplitTextLines, LinesCoverTheBytesUpToTheMark) {
    const std::string bytes =
        "A\r\n\nB\r\rC\x1a"
        "D";
    const TextLines split = splitTextLines(bytes);
    ASSERT_EQ(split.dataEnd, bytes.find('\x1a'));
    std::size_t at = 0;
    for (const auto& line : split.lines) {
        EXPECT_EQ(line.begin, at);
        at = line.end;
    }
    EXPECT_EQ(at, split.dataEnd);
}

// A line is plain when the first byte from its start that a line cannot take as it
// comes is a CR with its LF: found alike wherever the lines fall against the windows.
TEST(PlainLines, FindsEachPlainLineAsTheRulesSayWhereverItFalls) {
    const char alphabet[] = {'A',    'A',    'A',  'A',  'A',  'A',  ' ',    '\t',
                             '\x7f', '\xff', '\r', '\r', '\n', '\0', '\x1a', '\x1f'};
    std::uint32_t state = 12345;
    auto next = [&] {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 1000; ++round) {
        std::string bytes;
        const std::size_t size = next() % 400;
        const unsigned lineLength = 1 + next() % 90;
        for (std::size_t i = 0; i < size; ++i) {
            // Mostly CR LF every so often, with now and then any other byte.
            if (i % lineLength == lineLength - 2)
                bytes += "\r\n", ++i;
            else
                bytes += alphabet[next() % (next() % 32 == 0 ? 16 : 6)];
        }
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
        PlainLines lines(begin, end);
        const char* p = begin;
        while (p < end) {
            const char* stop = p;
            while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0' && *stop != '\x1a')
                ++stop;
            const bool plain = end - stop >= 2 && stop[0] == '\r' && stop[1] == '\n';
            ASSERT_EQ(lines.textEnd(p), plain ? stop : nullptr)
                << "round " << round << " at " << (p - begin) << " of "
                << testing::PrintToString(bytes);
            if (!plain) break;
            p = stop + 2;
        }
    }
}

}  // namespace
}  // namespace kel
