/*
 * Checks the number rules in three steps: text to double, double to integer, and number back to
 * text. Failures arrive as thrown Failure objects, whose number the tests compare.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/numbers.h"

namespace kel {
namespace {

TEST(NumberValue, Forms) {
    struct Case {
        Text text;
        double value;
    };
    // Blanks are skipped even between digits, so "1 2" is 12, and reading stops where the number
    // can't go on. A bare & means octal: &17 is 8 + 7 = 15.
    for (const Case& c : std::vector<Case>{
             {"12 ", 12},      {"", 0},       {"abc", 0},      {"1 2", 12},   {"3.5abc", 3.5},
             {"&HFF", 255},    {"&hff", 255}, {"&O17", 15},    {"&17", 15},   {"&", 0},
             {"-7", -7},       {"+7", 7},     {" \t\n42", 42}, {"1E3", 1000}, {"1d2", 100},
             {"2.5E-1", 0.25}, {"- 5", -5},   {"1 . 5", 1.5},  {".5", 0.5},   {"1E", 1},
             {"1E+", 1},       {"12%", 12},   {"12!x", 12},    {"007", 7},    {"42ABC", 42},
             {"9E9", 9e9}}) {
        double value = numberValue(c.text);
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    // Too large an exponent gives infinity rather than a Failure.
    EXPECT_TRUE(std::isinf(numberValue("9E999999999")));
}

TEST(NumberValue, RoundingAndFailures) {
    struct Case {
        double value;
        int integer;
        int failure;
    };
    // Halves go to the even neighbour, so -32768.5 becomes -32768 and fits, while 32767.5 becomes
    // 32768 and overflows.
    for (Case c : {Case{2.5, 2, 0}, Case{3.5, 4, 0}, Case{-2.5, -2, 0}, Case{32767.4, 32767, 0},
                   Case{-32768.5, -32768, 0}, Case{32767.5, 0, overflow},
                   Case{-32768.6, 0, overflow}, Case{9e9, 0, overflow}}) {
        int failure = 0;
        int integer = 0;
        try {
            integer = toInteger(c.value);
        } catch (const Failure& f) {
            failure = f.number;
        }
        EXPECT_EQ(failure, c.failure) << c.value;
        if (!failure) {
            EXPECT_EQ(integer, c.integer) << c.value;
        }
    }
    // 40000% fails with typeMismatch, not overflow, though 12% above reads as 12.
    for (Text mismatch : {"40000%", "1E10&"}) {
        try {
            numberValue(mismatch);
            ADD_FAILURE() << mismatch;
        } catch (const Failure& f) {
            EXPECT_EQ(f.number, typeMismatch);
        }
    }
}

// A blank stands where a minus sign would, for zero too.
TEST(NumberText, BlankOrSign) {
    EXPECT_EQ(numberText(0), " 0");
    EXPECT_EQ(numberText(123), " 123");
    EXPECT_EQ(numberText(-7), "-7");
}

}  // namespace
}  // namespace kel
