#include "host/screen_pace.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kel {
namespace {

// A console that notes what the pace asks of it, on a clock that moves only when told.
struct Paced {
    std::vector<std::string> log;
    double now = 100.0;
    Screen screen;
    static std::string first(const Screen& screen) {
        return std::string(1, static_cast<char>(screen.at(1, 1).ch));
    }
    ScreenPace pace{
        {.refresh = [this](const Screen& s) { log.push_back("refresh " + first(s)); },
         .clearAhead = [this] { log.push_back("clear"); },
         .lastRefresh =
             [this](const Screen* s) { log.push_back("last " + (s ? first(*s) : "none")); },
         .writeOverScreen = [this](const std::string& bytes) { log.push_back("over " + bytes); },
         .writePlain = [this](const std::string& bytes) { log.push_back("plain " + bytes); },
         .catchUp = [this] { log.push_back("catch up"); }},
        [this] { return now; }};
    void show(char ch, ScreenMoment moment = ScreenMoment::changed) {
        screen.at(1, 1).ch = static_cast<std::uint8_t>(ch);
        pace.updated(screen, moment);
    }
    std::vector<std::string> taken() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

TEST(ScreenPace, RefreshesAtMostEvery20MsBetweenWaitsAndAlwaysAtAWait) {
    Paced p;
    p.pace.showAs(true, true);
    EXPECT_TRUE(p.pace.showsCells());
    p.show('A');  // the first change is drawn at once
    EXPECT_EQ(p.taken(), (Log{"catch up", "refresh A"}));
    p.now += 0.019;
    p.show('B');  // too soon: it waits
    p.pace.drawIfDue();
    EXPECT_EQ(p.taken(), (Log{"catch up", "catch up"}));
    p.now += 0.001;
    p.pace.drawIfDue();  // 20 ms on
    EXPECT_EQ(p.taken(), (Log{"catch up", "refresh B"}));
    p.pace.drawIfDue();  // nothing waits: nothing asked
    p.pace.flush();
    EXPECT_EQ(p.taken(), Log{});
    p.show('C');
    p.pace.flush();  // a wait draws what waits, however soon
    EXPECT_EQ(p.taken(), (Log{"catch up", "refresh C"}));
    p.pace.redraw();  // drawn again though unchanged
    EXPECT_EQ(p.taken(), (Log{"refresh C"}));
}

TEST(ScreenPace, AClearingIsNotedForTheNextRefresh) {
    Paced p;
    p.pace.showAs(true, true);
    p.now += 1;
    p.show('A', ScreenMoment::beforeClear);
    EXPECT_EQ(p.taken(), (Log{"clear"}));
    p.show(' ');
    EXPECT_EQ(p.taken(), (Log{"catch up", "refresh  "}));
    // At a key wait the cells are drawn as at any change.
    p.now += 1;
    p.show('K', ScreenMoment::keyWait);
    EXPECT_EQ(p.taken(), (Log{"catch up", "refresh K"}));
}

TEST(ScreenPace, OutputOverTheScreenFollowsItsLastRefresh) {
    Paced p;
    p.pace.showAs(true, true);
    p.show('A');
    p.show('B');
    p.taken();
    p.pace.writeOutput("REPORT");
    EXPECT_EQ(p.taken(), (Log{"refresh B", "over REPORT"}));
    p.pace.flush();  // the screen is drawn again after it
    EXPECT_EQ(p.taken(), (Log{"refresh B"}));
    p.pace.finish();
    EXPECT_EQ(p.taken(), (Log{"last B"}));
}

TEST(ScreenPace, TheLastRefreshWithoutAScreen) {
    Paced p;
    p.pace.showAs(true, true);
    p.pace.flush();
    p.pace.drawIfDue();
    p.pace.redraw();
    p.pace.finish();
    EXPECT_EQ(p.taken(), (Log{"last none"}));
}

// Without cells: no refresh at all, and the transcript only before a clearing, at a key
// wait and at the end, each time the text has changed and holds something.
TEST(ScreenPace, TheTranscriptWhereNoCellsAreDrawn) {
    Paced p;
    p.pace.showAs(false, true);
    EXPECT_FALSE(p.pace.showsCells());
    p.pace.showAs(true, false);  // a terminal that cannot place its cursor
    EXPECT_FALSE(p.pace.showsCells());
    p.show(' ', ScreenMoment::beforeClear);  // blank: nothing
    p.show('A');
    p.pace.drawIfDue();
    p.pace.flush();
    p.pace.redraw();
    EXPECT_EQ(p.taken(), Log{});
    p.show('A', ScreenMoment::beforeClear);
    p.show('A', ScreenMoment::keyWait);  // unchanged: not again
    EXPECT_EQ(p.taken(), (Log{"plain A\n"}));
    p.show('B');
    p.pace.writeOutput("REPORT");
    p.pace.writeOutput("MORE");
    EXPECT_EQ(p.taken(), (Log{"plain B\n", "plain REPORT", "plain MORE"}));
    p.show('C');
    p.pace.finish();
    EXPECT_EQ(p.taken(), (Log{"plain C\n"}));
}

// The transcript in the glyphs it is given.
TEST(ScreenPace, TheTranscriptInTheConsolesGlyphs) {
    Paced p;
    GlyphTable glyphs = utf8GlyphTable();
    glyphs['A'] = "a";
    p.pace.showAs(false, true, glyphs);
    p.show('A', ScreenMoment::keyWait);
    EXPECT_EQ(p.taken(), (Log{"plain a\n"}));
}

}  // namespace
}  // namespace kel
