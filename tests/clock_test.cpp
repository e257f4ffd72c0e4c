/*
 * Checks that the clock reading follows the host's time of day and starts again from 0 at
 * midnight, by sleeping across it within one run.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

TEST(Clock, HundredthsSinceMidnightWrapping) {
    TestHost testHost;
    testHost.timeOfDay = 86399.5;
    testHost.run(
        [] {
            EXPECT_FLOAT_EQ(clockSeconds(), 86399.5f);
            host().sleepUntil(host().monotonicSeconds() + 0.25);
            EXPECT_FLOAT_EQ(clockSeconds(), 86399.75f);
            // 86399.75 + 0.5 = 86400.25, a quarter second into the new day.
            host().sleepUntil(host().monotonicSeconds() + 0.5);
            EXPECT_FLOAT_EQ(clockSeconds(), 0.25f);
        },
        {}, "TEST");
}

}  // namespace
}  // namespace kel
