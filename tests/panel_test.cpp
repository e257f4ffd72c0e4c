#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/console.h"
#include "common/panel.h"
#include "common/program_end.h"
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
        showPanel({.name = "test panel",
                   .chime = PanelChime::first,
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
    ProgramRun run([] {
        showPanel({.name = PanelName::notAnEnd(), .body = {{2, 2, lightGrey, "ONLY THIS", rowGoesOn}}});
    });
    ExpectedScreen expected;
    expected.put(2, 2, "ONLY THIS");
    EXPECT_EQ(expected.differences(run.screen()), "");
    EXPECT_EQ(run.screen().column, 11);
    EXPECT_TRUE(run.host.tones.empty());
}

// A panel is made with its name or not at all.
template <class P>
concept madeWithoutName = requires { P{.frame = {1, 1, 2, 2}}; };
static_assert(!madeWithoutName<Panel>);
static_assert(!std::is_default_constructible_v<PanelName>);

// The end on a panel names it, and the file it shows, in the diagnostic line; a screen
// that is no end names nothing.
TEST(Panel, TheEndOnItNamesItInTheDiagnosticLine) {
    struct Case {
        const char* label;
        std::function<void()> show;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"a name", [] { showPanel({.name = "test panel"}); }, "test: test panel"},
        {"a name and the file it shows",
         [] { showPanel({.name = {"test panel", "TFC\\&KE42"}}); },
         "test: test panel: TFC\\&KE42 (@)"},
        {"not an end", [] { showPanel({.name = PanelName::notAnEnd()}); }, ""},
    };
    for (const Case& c : cases) {
        ProgramRun run([&] {
            c.show();
            endProgram();
        });
        // "@": the host path of the file shown, as this host writes it.
        std::string line = c.line;
        if (auto at = line.find('@'); at != std::string::npos)
            line.replace(at, 1, run.host.accountOf("TFC\\&KE42").hostPath);
        EXPECT_EQ(run.host.errorLine, line) << c.label;
    }
}

}  // namespace
}  // namespace kel
