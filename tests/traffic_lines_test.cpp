/*
 * Splits one traffic text into lines and feeds them to a Census one at a time, near misses such as
 * "Z 1" included.
 */
#include <gtest/gtest.h>

#include "common/line_splitter.h"
#include "common/traffic_lines.h"

namespace kel {
namespace {

TEST(Census, CountsByKvtsTest) {
    const std::string traffic =
        "ZZ 123\r\nZ 123\r\nZ  123\r\nZ 1\r\nRR 100\r\nR  5\r\nRP 123\r\nZZ ABC\r\nzz 123\r\n"
        "PP 1\r\nP  9\r\nOO 1\r\nO 22\r\nNNNN\r\n";
    const auto lines = splitTextLines(traffic).lines;
    auto censusFrom = [&](std::size_t first) {
        Census census;
        for (std::size_t i = first; i < lines.size(); ++i) census.count(lines[i].text);
        return census;
    };
    EXPECT_EQ(censusFrom(0), (Census{3, 2, 2, 2}));
    // Starting past the three leading Z lines lowers only the first counter, from 3 to 0.
    EXPECT_EQ(censusFrom(3), (Census{0, 2, 2, 2}));
}

}  // namespace
}  // namespace kel
