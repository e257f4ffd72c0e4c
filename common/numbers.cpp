#include "common/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kel {
namespace {

bool isDigitIn(int c, int base) {
    if (base == 16) return std::isxdigit(c) != 0;
    if (base == 8) return c >= '0' && c <= '7';
    return c >= '0' && c <= '9';
}

int digitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::toupper(c) - 'A' + 10;
}

bool isInnerSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The place in the text that numberValue has read up to.
struct NumberCursor {
    const Text& text;
    std::size_t i = 0;

    // The byte at the place, or -1 past the end.
    int at() const { return i < text.size() ? static_cast<unsigned char>(text[i]) : -1; }
    void skipInnerSpace() {
        while (isInnerSpace(at())) ++i;
    }
};

// The type marks after a number: "!" and "#" fit any number; "%" and "&" fit one whose
// rounded value lies in the range of their integer kind.
double withTypeMark(double value, const NumberCursor& cursor, const Where& where) {
    int mark = cursor.at();
    if (mark == '%' || mark == '&') {
        double limit = mark == '%' ? 32768.0 : 2147483648.0;
        double rounded = std::nearbyint(value);
        if (!(rounded >= -limit && rounded <= limit - 1)) raiseFailure(typeMismatch, where);
    }
    return value;
}

// From the "&": &H takes hexadecimal digits, &O or & alone octal ones.
double radixValue(NumberCursor& cursor) {
    int base = 8;
    ++cursor.i;
    if (cursor.at() == 'H' || cursor.at() == 'h') {
        base = 16;
        ++cursor.i;
    } else if (cursor.at() == 'O' || cursor.at() == 'o') {
        ++cursor.i;
    }
    double value = 0;
    for (; isDigitIn(cursor.at(), base); ++cursor.i) value = value * base + digitValue(cursor.at());
    return value;
}

// Appends the decimal digits from the place on, blanks between them passed over; whether
// there was one.
bool takeDigits(NumberCursor& cursor, Text& number) {
    bool digits = false;
    for (;;) {
        cursor.skipInnerSpace();
        if (!std::isdigit(cursor.at())) return digits;
        number += static_cast<char>(cursor.at());
        ++cursor.i;
        digits = true;
    }
}

// The exponent after an E or D, as strtod reads it, when it has a digit.
void takeExponent(NumberCursor& cursor, Text& number) {
    int e = cursor.at();
    if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return;
    ++cursor.i;
    cursor.skipInnerSpace();
    Text exponent;
    if (cursor.at() == '+' || cursor.at() == '-') {
        if (cursor.at() == '-') exponent += '-';
        ++cursor.i;
    }
    bool exponentDigits = false;
    for (;;) {
        cursor.skipInnerSpace();
        if (!std::isdigit(cursor.at())) break;
        // Leading zeros say nothing; beyond six more digits the value is already zero or
        // infinite.
        bool leadingZero = cursor.at() == '0' && exponent.find_first_not_of('-') == Text::npos;
        if (!leadingZero && exponent.size() < 7) exponent += static_cast<char>(cursor.at());
        ++cursor.i;
        exponentDigits = true;
    }
    if (exponentDigits) number += "e" + exponent;
}

}  // namespace

double numberValue(const Text& text, const Where& where) {
    NumberCursor cursor{text};
    while (cursor.at() == ' ' || cursor.at() == '\t' || cursor.at() == '\n') ++cursor.i;
    if (cursor.at() == '&') {
        double value = radixValue(cursor);
        return withTypeMark(value, cursor, where);
    }

    // The sign, the digits and the point go into a text that strtod reads.
    Text number;
    if (cursor.at() == '+' || cursor.at() == '-') {
        if (cursor.at() == '-') number += '-';
        ++cursor.i;
        cursor.skipInnerSpace();
    }
    bool digits = takeDigits(cursor, number);
    cursor.skipInnerSpace();
    if (cursor.at() == '.') {
        number += '.';
        ++cursor.i;
        digits = takeDigits(cursor, number) || digits;
    }
    if (!digits) return 0;
    cursor.skipInnerSpace();
    takeExponent(cursor, number);
    cursor.skipInnerSpace();
    double value = std::strtod(number.c_str(), nullptr);
    return withTypeMark(value, cursor, where);
}

std::int16_t toInteger(double value, const Where& where) {
    double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) raiseFailure(overflow, where);
    return static_cast<std::int16_t>(rounded);
}

Text numberText(std::int64_t value) {
    // A number that is not negative takes a blank where the sign would stand.
    Text text = value < 0 ? Text() : Text(" ");
    text += std::to_string(value);
    return text;
}

}  // namespace kel
