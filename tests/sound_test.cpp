#include <gtest/gtest.h>

#include "common/sound.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::ProgramRun;
using test::TestHost;

TEST(Sound, ToneRuleLengthsQueueAndWait) {
    ProgramRun run([] {
        double t0 = host().monotonicSeconds();
        sound(500, 1);
        EXPECT_EQ(host().monotonicSeconds(), t0);  // the first returns at once
        sound(360, 6);
        // The second waited until the first was down to its last step.
        EXPECT_NEAR(host().monotonicSeconds() - t0, 32 * playerStep, 1e-9);
        sound(700, 0.2);
        sound(800, 0.01);  // n = 0: nothing sounds
        sound(30000, 9);
    });
    auto& tones = run.host.tones;
    ASSERT_EQ(tones.size(), 4u);
    EXPECT_EQ(tones[0].divisor, 1193180 / 500);
    EXPECT_EQ(tones[0].steps, 33u);
    EXPECT_EQ(tones[1].steps, 198u);
    EXPECT_NEAR(tones[1].start, 33 * playerStep, 1e-9);  // no gap
    EXPECT_EQ(tones[2].steps, 6u);
    EXPECT_EQ(tones[3].divisor, 39);
    EXPECT_EQ(tones[3].steps, 297u);
    EXPECT_NEAR(tones[3].start, (33 + 198 + 6) * playerStep, 1e-9);
}

TEST(Sound, ZeroLengthStopsEverythingAndEndProgramCutsTheTone) {
    ProgramRun run([] {
        sound(500, 9);
        sound(600, 9);
        sound(700, 0);
        EXPECT_EQ(tonesEndAt(), host().monotonicSeconds());
        sound(800, 9);
    });
    ASSERT_EQ(run.host.tones.size(), 3u);
    // The second call waited until the first tone was down to its last step; after
    // the stop the next tone sounds at once.
    EXPECT_NEAR(run.host.tones[2].start, 296 * playerStep, 1e-9);
    ASSERT_GE(run.host.silences.size(), 2u);
    EXPECT_EQ(run.host.silences.back(), run.host.tones[2].start);  // the end cuts it off
}

TEST(Sound, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
    std::vector<void (*)()> calls = {
        [] { sound(500, -1); },
        [] { sound(36, 1); },
        [] { sound(500, 65536); },
    };
    for (auto call : calls) {
        TestHost host;
        host.outputTerminal = false;
        EXPECT_EQ(host.run(call, {}, "TEST"), 255);
        EXPECT_NE(host.output.find("Illegal function call in line"), std::string::npos)
            << host.output;
    }
}

}  // namespace
}  // namespace kel
