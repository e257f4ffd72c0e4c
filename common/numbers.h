// The conversions between numbers and text.
#pragma once

#include <cstdint>

#include "common/runtime.h"

namespace kel {

// The value that the text begins with, as a number is written in a program: decimal
// with a point and an exponent (E or D), or &H hexadecimal and &O or & octal digits;
// blanks inside the number are passed over, and a text that holds no number is 0. A
// type mark % or & after it must fit its integer kind, or it is failure 13, "Type
// mismatch".
double numberValue(const Text& text, const Where& where = Where::current());
// The value rounded to the nearest integer, halves to the even neighbour; outside
// -32768 to 32767 it is failure 6, "Overflow".
std::int16_t toInteger(double value, const Where& where = Where::current());
// One blank (or a minus sign), then the decimal digits: 42 gives " 42", -7 gives "-7".
Text numberText(std::int64_t value);

}  // namespace kel
