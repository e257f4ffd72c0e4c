#include <gtest/gtest.h>

#include "common/console.h"
#include "common/panel.h"
#include "tests/support/expected_screen.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::ExpectedScreen;
using test::ProgramRun;

// The texts of a table by the printing rules: each starts where it says or where the one
// before left the cursor, in its own colour, blanks of a tab in the colour of its text;
// the frame goes around the heading, over what lies on its border.
TEST(Panel, TextsInTheirColoursAndTheFrameAroundTheHeading) {
    int colorAfter = -1;
    ProgramRun run([&] {
        setColor(23, 0);  // the clearing is in the colour that stands before the panel
        showPanel({.chime = PanelChime::first,
                   .heading = {{3, 5, brightWhite, "HEADING ON THE BORDER"}},
                   .frame = {2, 5, 4, 40},
                   .body = {{6, 3, lightGrey, "NAME ", rowGoesOn},
                            {here, here, brightWhite, "VALUE"},
                            {},
                            {here, 12, blinkingBrightWhite, "X", rowGoesOn},
                            {here, 20, brightWhite, "Y"}}});
        colorAfter = runtime().foreground;
    });
    ExpectedScreen expected;
    for (int row = 1; row <= 25; ++row) expected.blanks(row, 1, 80, test::blinkingGrey);
    expected.put(3, 6, "EADING ON THE BORDER", test::white)
        .frame(2, 5, 4, 40)
        .put(6, 3, "NAME ", test::grey)
        .put(6, 8, "VALUE", test::white)
        .blanks(8, 1, 11, test::blinkingWhite)
        .put(8, 12, "X", test::blinkingWhite)
        .blanks(8, 13, 7, test::white)
        .put(8, 20, "Y", test::white);
    EXPECT_EQ(expected.differences(run.screen()), "");
    EXPECT_EQ(run.screen().row, 9);
    EXPECT_EQ(run.screen().column, 1);
    EXPECT_EQ(colorAfter, lightGrey);
    EXPECT_EQ(run.host.tones.size(), 6u);  // the chime
}

TEST(Panel, WithoutFrameOrChimeOnlyTheTexts) {
    ProgramRun run([] { showPanel({.body = {{2, 2, lightGrey, "ONLY THIS", rowGoesOn}}}); });
    ExpectedScreen expected;
    expected.put(2, 2, "ONLY THIS");
    EXPECT_EQ(expected.differences(run.screen()), "");
    EXPECT_EQ(run.screen().column, 11);
    EXPECT_TRUE(run.host.tones.empty());
}

}  // namespace
}  // namespace kel
