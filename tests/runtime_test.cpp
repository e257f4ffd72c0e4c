/*
 * Runs commandTail inside a fresh TestHost for each argument list and compares the single string
 * it builds.
 */
#include <gtest/gtest.h>

#include "common/runtime.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

TEST(CommandTail, BlanksAndCase) {
    struct Case {
        std::vector<std::string> arguments;
        Text tail;
    };
    // Leading spaces go but trailing ones stay, so "  12 " gives "12 ". A leading tab is kept, and
    // byte E4 passes unchanged while the z after it is raised.
    for (const Case& c : std::vector<Case>{{{"  12 "}, "12 "},
                                           {{"  abc"}, "ABC"},
                                           {{"   "}, ""},
                                           {{}, ""},
                                           {{"&ke42"}, "&KE42"},
                                           {{"a", "b"}, "A B"},
                                           {{"\tx"}, "\tX"},
                                           {{"\xe4z"}, "\xe4Z"}}) {
        TestHost host;
        Text tail;
        host.run([&] { tail = commandTail(); }, c.arguments, "TEST");
        EXPECT_EQ(tail, c.tail);
    }
}

}  // namespace
}  // namespace kel
