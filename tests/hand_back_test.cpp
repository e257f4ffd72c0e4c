/*
 * Checks the place that handBackPlace gives for the last row in use: no move for -1, row 1 without
 * the line end for 0, and the end of that same row for 4 and 25.
 */
#include "host/hand_back.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(HandBack, BelowTheLastRowInUseOrTheTopLeftCorner) {
    struct Case {
        int lastRowInUse;
        HandBackPlace place;
    } cases[] = {
        {.lastRowInUse = -1, .place = {.move = false, .row = 1, .lineEnd = false}},
        {.lastRowInUse = 0, .place = {.move = true, .row = 1, .lineEnd = false}},
        {.lastRowInUse = 4, .place = {.move = true, .row = 4, .lineEnd = true}},
        {.lastRowInUse = 25, .place = {.move = true, .row = 25, .lineEnd = true}},
    };
    for (const Case& c : cases) {
        HandBackPlace place = handBackPlace(c.lastRowInUse);
        EXPECT_EQ(place.move, c.place.move) << c.lastRowInUse;
        EXPECT_EQ(place.row, c.place.row) << c.lastRowInUse;
        EXPECT_EQ(place.lineEnd, c.place.lineEnd) << c.lastRowInUse;
    }
    // The codes 1, 31, 33 and 254 below are the direct neighbours of these three, so a range test
    // in showsNothing would fail.
    for (int code : {0, 32, 255}) EXPECT_TRUE(showsNothing(static_cast<std::uint8_t>(code)));
    for (int code : {1, 31, 33, 176, 219, 254})
        EXPECT_FALSE(showsNothing(static_cast<std::uint8_t>(code))) << code;
}

}  // namespace
}  // namespace kel
