/*
 * Pins the edge rules of the text helpers: positions count from 1, 0 means not found, a length
 * past the end is cut, and an unusable argument throws a Failure.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/strings.h"

namespace kel {
namespace {

TEST(Strings, OperationsAndLimits) {
    EXPECT_EQ(midText("abc", 4, 32767), "");
    EXPECT_EQ(midText("abc", 2, 32767), "bc");
    EXPECT_EQ(leftText("ab", 5), "ab");
    EXPECT_EQ(leftText("ab", 0), "");
    EXPECT_EQ(findText("DE 123 NR 4", " NR "), 7);
    EXPECT_EQ(findText("DE 123 NR", " NR "), 0);
    EXPECT_EQ(findText("", ""), 0);
    EXPECT_EQ(findText("a", ""), 1);
    EXPECT_EQ(compareText("P", "P "), -1);
    EXPECT_EQ(compareText("ZZ", "Z "), 1);
    // Characters compare as unsigned: 0xff counts as 255 and sorts above "a" (97), even where char
    // is signed.
    EXPECT_EQ(compareText("\xff", "a"), 1);
    EXPECT_EQ(dropLeadingBlanks("  \tx "), "\tx ");
    EXPECT_EQ(textLength(Text(3, '\0')), 3);
    // Lambdas without captures convert to plain function pointers, so one loop can try all four
    // calls.
    for (auto call : std::vector<void (*)()>{[] { leftText("a", -1); }, [] { midText("a", 0, 1); },
                                             [] { midText("a", 1, -1); },
                                             [] { joinText(Text(32767, 'a'), "b"); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const Failure& f) {
            EXPECT_EQ(f.number, illegalFunctionCall);
        }
    }
    // 32766 + 1 = 32767 is the longest join accepted; one character more throws, as above.
    EXPECT_EQ(joinText(Text(32766, 'a'), "b").size(), 32767u);
}

}  // namespace
}  // namespace kel
