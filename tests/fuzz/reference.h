// Plain readings of the text-file rules for the fuzz targets to compare against: the
// whole file in memory, one index into it, no blocks and no channels. Written from the
// rules, not from the channel code, so that the two can disagree. A NUL byte is dropped
// before any rule looks at the bytes beside it: wherever a rule asks what comes next or
// came last, NUL bytes are passed over.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kel::fuzz {

using Bytes = std::string;

// The reference is the yardstick, not what is searched: its byte loops carry no coverage
// hooks, which would cost more than the code under test and guide the search nowhere new.
#define KEL_REFERENCE [[clang::no_sanitize("coverage")]]

// A property does not hold: say which, show the input and stop.
[[noreturn]] inline void violated(const char* property, const std::string& detail,
                                  const Bytes& input) {
    std::fprintf(stderr, "\nPROPERTY VIOLATED: %s\n%s\ninput (%zu bytes):", property,
                 detail.c_str(), input.size());
    for (std::size_t i = 0; i < input.size() && i < 512; ++i)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(input[i]));
    std::fprintf(stderr, "\n");
    std::abort();
}

inline std::string visible(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// What a read gives: a text, or a failure number.
struct Read {
    std::string text;
    int failure = 0;
};

class ReferenceReader {
public:
    static constexpr std::size_t limit = 32767;

    // Nothing from the first 1Ah on is ever delivered.
    explicit ReferenceReader(const Bytes& file) : data_(file.substr(0, file.find('\x1A'))) {}

    bool atEnd() const { return at_ >= data_.size(); }

    // Passes over NUL bytes; whether the next byte, then, is c (and takes it).
    KEL_REFERENCE bool nextIs(char c) {
        while (!atEnd() && data_[at_] == '\0') ++at_;
        if (atEnd() || data_[at_] != c) return false;
        ++at_;
        return true;
    }

    KEL_REFERENCE Read readLine() {
        if (atEnd()) return {"", 62};
        char* text = buffer_.data();
        std::size_t length = 0;
        bool dataLineFeed = false;  // the last byte kept was a line feed kept as data
        while (!atEnd()) {
            char c = data_[at_++];
            if (c == '\r' && !dataLineFeed) {
                nextIs('\n');
                break;
            }
            if (c == '\0') continue;
            dataLineFeed = c == '\n';
            if (length == limit) return {"", 5};
            text[length++] = c;
        }
        return {std::string(text, length), 0};
    }

    KEL_REFERENCE Read readField() {
        while (!atEnd() && data_[at_] == ' ') ++at_;
        if (atEnd()) return {"", 62};
        char* text = buffer_.data();
        std::size_t length = 0;
        auto keep = [&](char c) {
            if (c == '\0') return true;
            if (length == limit) return false;
            text[length++] = c;
            return true;
        };
        if (data_[at_] == '"') {
            ++at_;
            while (!atEnd() && data_[at_] != '"') {
                if (!keep(data_[at_++])) return {"", 5};
            }
            Read field{std::string(text, length), 0};
            if (atEnd()) return field;
            ++at_;  // the closing quote
            while (nextIs(' ')) {
            }
            if (!nextIs(',') && nextIs('\r')) nextIs('\n');
            return field;
        }
        while (!atEnd()) {
            char c = data_[at_++];
            if (c == ',') break;
            if (c == '\r') {
                nextIs('\n');
                break;
            }
            if (c == '\n') {
                nextIs('\r');
                continue;
            }
            if (!keep(c)) return {"", 5};
        }
        Read field{std::string(text, length), 0};
        std::string& t = field.text;
        std::size_t first = 0;
        while (first < t.size() && (t[first] == ' ' || t[first] == '\t' || t[first] == '\n'))
            ++first;
        t.erase(0, first);
        if (!t.empty() && t[0] == '"') {
            std::size_t close = t.find('"', 1);
            t = close == std::string::npos ? t.substr(1) : t.substr(1, close - 1);
            return field;
        }
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return field;
    }

private:
    Bytes data_;
    std::size_t at_ = 0;
    // The text being read, byte by byte; no text is longer than the file.
    std::string buffer_ = std::string(std::min(limit, data_.size()), '\0');
};

// Every line of a file as the reader gives them until the end, or up to the first
// failure (its number in failure).
struct FileLines {
    std::vector<std::string> lines;
    int failure = 0;
};

KEL_REFERENCE inline FileLines linesOf(const Bytes& file) {
    FileLines out;
    ReferenceReader reader(file);
    while (!reader.atEnd()) {
        Read line = reader.readLine();
        if (line.failure) {
            out.failure = line.failure;
            break;
        }
        out.lines.push_back(line.text);
    }
    return out;
}

// The value of a text read as a number, or the failure of a type mark that does not fit.
struct Number {
    double value = 0;
    int failure = 0;
    bool exact = true;  // false: an integer form too long to be held exactly
};

inline Number referenceNumber(const std::string& text) {
    std::size_t i = 0, n = text.size();
    auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };
    auto more = [&] { return i < n; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (more() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;

    // A type mark right behind the number: % for a 16-bit integer, & for a 32-bit one.
    auto withMark = [&](Number number) {
        if (!more()) return number;
        double limit = text[i] == '%' ? 32768.0 : text[i] == '&' ? 2147483648.0 : 0;
        if (limit == 0) return number;
        double rounded = std::nearbyint(number.value);
        if (rounded < -limit || rounded > limit - 1) number.failure = 13;
        return number;
    };

    if (at(i) == '&') {
        ++i;
        int base = 8;
        if (at(i) == 'H' || at(i) == 'h') {
            base = 16;
            ++i;
        } else if (at(i) == 'O' || at(i) == 'o') {
            ++i;
        }
        long double value = 0;
        int digits = 0;
        for (; more(); ++i) {
            char c = text[i];
            int d = isDigit(c)                             ? c - '0'
                    : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                           : 99;
            if (d >= base) break;
            value = value * base + d;
            if (value != 0) ++digits;
        }
        Number number;
        number.value = static_cast<double>(value);
        number.exact = value < 9007199254740992.0L;  // 2^53
        return withMark(number);
    }

    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto skip = [&] {
        while (more() && isSpace(text[i])) ++i;
    };
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    // The digits with the point taken out; pointShift counts the digits behind the point.
    std::string mantissa;
    long pointShift = 0;
    for (skip(); more() && isDigit(text[i]); skip()) mantissa += text[i++];
    if (at(i) == '.') {
        ++i;
        for (skip(); more() && isDigit(text[i]); skip()) {
            mantissa += text[i++];
            ++pointShift;
        }
    }
    if (mantissa.empty()) return {};
    long exponent = 0;
    if (more() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        skip();
        bool negativeExponent = false;
        if (at(i) == '+' || at(i) == '-') {
            negativeExponent = at(i) == '-';
            ++i;
        }
        for (skip(); more() && isDigit(text[i]); skip()) {
            exponent = std::min(exponent * 10 + (text[i++] - '0'), 100'000'000L);
        }
        if (negativeExponent) exponent = -exponent;
    }
    skip();
    std::string canonical =
        (negative ? "-" : "") + mantissa + "e" + std::to_string(exponent - pointShift);
    Number number;
    number.value = std::strtod(canonical.c_str(), nullptr);
    return withMark(number);
}

// Rounding to a 16-bit integer, halves to the even neighbour; nothing when out of range.
inline std::optional<int> referenceInteger(double value) {
    if (!(value > -32769.0 && value < 32768.0)) return std::nullopt;
    double low = std::floor(value);
    double rest = value - low;
    double rounded = rest > 0.5   ? low + 1
                     : rest < 0.5 ? low
                                  : (std::fmod(low, 2.0) == 0 ? low : low + 1);
    if (rounded < -32768 || rounded > 32767) return std::nullopt;
    return static_cast<int>(rounded);
}

// kvt's census as the rules give it: a line of at least four characters whose first
// is R, P, O or Z and whose fourth is a digit counts by its pair; a line that begins
// with "***" refuses the whole file.
struct ReferenceCensus {
    bool refused = false;
    long flash = 0, immediate = 0, priority = 0, routine = 0;
};

KEL_REFERENCE inline ReferenceCensus referenceCensus(const std::vector<std::string>& lines) {
    ReferenceCensus census;
    for (const std::string& line : lines) {
        if (line.compare(0, 3, "***") == 0) return {true};
        if (line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::string pair = line.substr(0, 2);
        if (pair == "R " || pair == "RR") ++census.routine;
        if (pair == "P " || pair == "PP") ++census.priority;
        if (pair == "O " || pair == "OO") ++census.immediate;
        if (pair == "Z " || pair == "ZZ") ++census.flash;
    }
    return census;
}

// The summary header: the name without its first character, then the counts that are
// not 0, Flash to Routine, joined by ", "; a blank after the first KEO of the line.
inline std::string referenceHeader(const std::string& name, const ReferenceCensus& census) {
    std::vector<std::string> parts;
    if (census.flash) parts.push_back(std::to_string(census.flash) + " ZZ");
    if (census.immediate) parts.push_back(std::to_string(census.immediate) + " OO");
    if (census.priority) parts.push_back(std::to_string(census.priority) + " PP");
    if (census.routine) parts.push_back(std::to_string(census.routine) + " R");
    std::string header = "ATS " + (name.empty() ? name : name.substr(1)) + " TFC (";
    for (std::size_t k = 0; k < parts.size(); ++k) header += (k ? ", " : "") + parts[k];
    header += ")";
    if (std::size_t keo = header.find("KEO"); keo != std::string::npos) header.insert(keo + 3, " ");
    return header;
}

}  // namespace kel::fuzz
