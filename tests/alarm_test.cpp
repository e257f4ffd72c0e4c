/*
 * Checks the waiting functions and the precedence alarms on a test host that sets the time of day,
 * delivers keys at chosen moments and records tones. A test sets the clock and the keys first,
 * runs the code through host.run, then compares the elapsed time, the recorded tones or the
 * screen. Keys are polled inside the run, because what is left in the queue shows whether a wait
 * consumed them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/alarm.h"
#include "common/console.h"
#include "tests/support/expected_screen.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

// Length of one tone step in seconds: 2048 ticks of the 1193180 Hz timer, about 1.716 ms.
const double step = 2048.0 / 1193180;

TEST(WaitSeconds, RoundedTargetAcrossMidnight) {
    struct Case {
        double start;
        int seconds;
        double waited;
    };
    for (Case c : {Case{100.4, 1, 0.6}, Case{100.5, 1, 1.5}, Case{86399.5, 1, 0.5},
                   Case{86399.99, 3, 3.01}, Case{100.0, 3, 3.0}}) {
        TestHost host;
        host.timeOfDay = c.start;
        host.typeAhead("k");
        host.run(
            [c] {
                waitSeconds(c.seconds);
                EXPECT_EQ(pollKey(), "k");  // keys typed meanwhile stay for later
            },
            {}, "TEST");
        EXPECT_NEAR(host.now(), c.waited, 1e-4) << c.start;
    }
}

// Nothing is rounded here: from 86399.5 one second lasts the full 1.0 s, where waitSeconds takes
// 0.5 s. A keyAt of -1 means no key, and 0 means a key that is there from the start and ends the
// wait at once.
TEST(WaitSecondsOrKey, ExactTargetAKeyEndsItAcrossMidnight) {
    struct Case {
        double start;
        int seconds;
        double keyAt;
        double waited;
    };
    for (Case c :
         {Case{100.4, 3, -1, 3.0}, Case{100.4, 3, 0, 0}, Case{100.4, 3, 1.25, 1.25},
          Case{86399.0, 1, -1, 1.0}, Case{86399.5, 1, -1, 1.0}, Case{86398.0, 3, 2.5, 2.5}}) {
        TestHost host;
        host.timeOfDay = c.start;
        if (c.keyAt >= 0) host.keyAt(c.keyAt, "k");
        host.run(
            [c] {
                waitSecondsOrKey(c.seconds);
                EXPECT_EQ(pollKey(), "");  // the key was consumed
            },
            {}, "TEST");
        EXPECT_NEAR(host.now(), c.waited, 1e-4) << c.start << " key " << c.keyAt;
    }
}

// One tone of a cycle: the frequency in hertz and the length in timer steps.
struct ExpectedTone {
    int frequency;
    std::uint32_t steps;
};

TEST(PrecedenceAlarm, ToneCyclesOfEachForm) {
    struct Case {
        Precedence precedence;
        AlarmForm form;
        std::vector<ExpectedTone> cycle;
    };
    std::vector<ExpectedTone> sweep;
    // For example, 500 Hz gives 22 * 500 / 2000 = 5.5, rounded to 6, and so 6 + 3 = 9 steps.
    for (int f = 400; f <= 1000; f += 20) {
        // f / 2000 ticks: n = 22 f / 2000 rounded half to even, then n + n div 2 steps.
        std::uint32_t n = static_cast<std::uint32_t>(std::nearbyint(22.0 * f / 2000));
        sweep.push_back({f, n + n / 2});
    }
    std::vector<Case> cases = {
        {Precedence::flash, AlarmForm::flag, sweep},
        {Precedence::immediate, AlarmForm::kvt, {{900, 297}, {630, 297}}},
        {Precedence::priority, AlarmForm::flag, {{600, 198}, {30000, 198}}},
        {Precedence::priority, AlarmForm::kvt, {{500, 66}, {750, 165}, {30000, 99}}},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.run([&] { precedenceAlarm(c.precedence, c.form); }, {}, "TEST");
        // An alarm may repeat its cycle, so more tones are allowed; fewer than one cycle would let
        // the loop below pass without checking the rest.
        ASSERT_GE(host.tones.size(), c.cycle.size());
        const char* name = precedenceEntry(c.precedence).alarmName;
        double start = 0;
        for (std::size_t i = 0; i < host.tones.size(); ++i) {
            const ExpectedTone& want = c.cycle[i % c.cycle.size()];
            // The division drops the remainder: 600 Hz gives 1988, and 30000 Hz gives 39, a tone
            // above hearing that serves as a pause.
            EXPECT_EQ(host.tones[i].divisor, 1193180 / want.frequency) << name << " " << i;
            EXPECT_EQ(host.tones[i].steps, want.steps) << name << " " << i;
            EXPECT_NEAR(host.tones[i].start, start, 1e-9) << name << " " << i;  // back to back
            start += want.steps * step;
        }
        // Only Priority has a fixed number of cycles. The other two alarms last until a key or the
        // time limit, so their tone count is not fixed here.
        if (c.precedence == Precedence::priority) {
            EXPECT_EQ(host.tones.size(), 3 * c.cycle.size());
        }
    }
}

TEST(PrecedenceAlarm, FlashWithoutAKeyTimesOutWithoutTheOneSecondWait) {
    TestHost host;
    host.timeOfDay = 100.0;
    host.run([] { precedenceAlarm(Precedence::flash, AlarmForm::flag); }, {}, "TEST");
    // Worked out from the tone rule: a sweep is 350 steps and each call returns when
    // the tone before it is down to its last step; after the fifth sweep the rounded
    // clock reads 103, three on from 100.
    EXPECT_EQ(host.tones.size(), 5u * 31);
    // Five sweeps are 1750 steps. Taking off the 16 steps of the last tone and the one step still
    // left of the tone before it gives 1733 steps, or 2.9746 s.
    EXPECT_NEAR(host.now(), 2.97455874218475, 1e-6);
}

TEST(PrecedenceAlarm, AKeyDuringTheFirstSweepGivesOneMoreSweepAndTheWait) {
    for (AlarmForm form : {AlarmForm::flag, AlarmForm::kvt}) {
        TestHost host;
        host.timeOfDay = 100.0;
        host.keyAt(0.1, "k");
        host.run([form] { precedenceAlarm(Precedence::flash, form); }, {}, "TEST");
        EXPECT_EQ(host.tones.size(), 2u * 31);
        // The last call of the second sweep returns when the tone before it is down to
        // its last step, about 1.17 s; then one second: flag's rounded target 102, kvt's
        // exact 101.17.
        double secondSweepDone = host.tones.back().start - step;
        // The second sweep is done at about 101.17 on the clock. Adding one second gives 102.17,
        // which flag rounds to 102, 2.0 s after the start; kvt waits until 102.17 itself.
        EXPECT_NEAR(host.now(), form == AlarmForm::flag ? 2.0 : secondSweepDone + 1.0, 0.011);
    }
}

TEST(PrecedenceAlarm, PriorityPlaysThreeCyclesWhateverTheKeys) {
    TestHost host;
    host.typeAhead("a");
    host.keyAt(0.2, "b");
    host.run(
        [] {
            precedenceAlarm(Precedence::priority, AlarmForm::flag);
            // Six tones of 198 steps last about 2 s, so the key due at 0.2 s has come by now, and
            // both keys are still queued in order.
            EXPECT_EQ(pollKey(), "a");
            EXPECT_EQ(pollKey(), "b");
        },
        {}, "TEST");
    EXPECT_EQ(host.tones.size(), 6u);
}

TEST(PrecedenceAlarm, TimesOutAcrossMidnight) {
    TestHost host;
    host.timeOfDay = 86398.6;
    host.run([] { precedenceAlarm(Precedence::immediate, AlarmForm::flag); }, {}, "TEST");
    // The time limit lies past midnight, where the clock starts again at 0. The bounds are loose,
    // but they catch an alarm that ends at once or goes on into the next day.
    EXPECT_LT(host.now(), 5.0);
    EXPECT_GT(host.now(), 2.0);
}

TEST(PrecedenceAlarm, BannersOfBothForms) {
    using test::ExpectedScreen;
    for (AlarmForm form : {AlarmForm::flag, AlarmForm::kvt}) {
        TestHost host;
        host.typeAhead("k");
        host.run([] { precedenceAlarm(Precedence::immediate, AlarmForm::flag); }, {}, "TEST");
        TestHost other;
        other.typeAhead("k");
        other.run(
            [form] {
                precedenceAlarm(Precedence::flash, form);
                precedenceAlarm(Precedence::immediate, form);
                precedenceAlarm(Precedence::priority, form);
                // The blinking used for the name must not leak into what the program prints next.
                EXPECT_EQ(runtime().foreground, 15);
            },
            {}, "TEST");
        ExpectedScreen expected;
        bool kvt = form == AlarmForm::kvt;
        // The name follows the 14 characters of the opening words, at column 15. The kvt form pads
        // it with blanks up to column 24, so FLASH gets five and IMMEDIATE one; the flag form goes
        // on directly after the name.
        auto banner = [&](int row, const std::string& name) {
            expected.put(row, 1, "FILE CONTAINS ", test::white)
                .put(row, 15, name, test::blinkingWhite);
            int column = 15 + static_cast<int>(name.size());
            if (kvt) {
                expected.blanks(row, column, 25 - column, test::white);
                column = 25;
            }
            expected.put(row, column, " MESSAGE(S) ", test::white);
        };
        banner(1, "FLASH");
        banner(2, "IMMEDIATE");
        banner(3, "PRIORITY");
        EXPECT_EQ(expected.differences(other.screen), "") << (kvt ? "kvt" : "flag");
    }
}

}  // namespace
}  // namespace kel
