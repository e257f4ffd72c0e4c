#include "common/traffic_lines.h"

#include <cmath>
#include <string_view>

#include "common/numbers.h"

namespace kel {

const std::array<PrecedenceEntry, 4> precedenceTable = {{
    {Precedence::flash, {"Z ", "ZZ"}, "FLASH", 1},
    {Precedence::immediate, {"O ", "OO"}, "IMMEDIATE", 2},
    {Precedence::priority, {"P ", "PP"}, "PRIORITY", 3},
    {Precedence::routine, {"R ", "RR"}, nullptr, 0},
}};

const PrecedenceEntry& precedenceEntry(Precedence precedence) {
    return precedenceTable[static_cast<std::size_t>(precedence)];
}

namespace {

// The precedence of each prosign pair, by its letter: the pair with a blank in column 2,
// and the pair of the letter twice. Every pair of the table is one of these.
struct PairTable {
    std::array<std::int8_t, 256> withBlank;
    std::array<std::int8_t, 256> twice;
};

const PairTable pairTable = [] {
    PairTable table;
    table.withBlank.fill(-1);
    table.twice.fill(-1);
    for (const PrecedenceEntry& entry : precedenceTable) {
        for (const char* pair : entry.pairs) {
            auto letter = static_cast<unsigned char>(pair[0]);
            auto& row = pair[1] == ' ' ? table.withBlank : table.twice;
            row[letter] = static_cast<std::int8_t>(entry.precedence);
        }
    }
    return table;
}();

// The precedence whose prosign pair stands in columns 1 and 2 of the line.
std::optional<Precedence> byPair(std::string_view line, bool routineToo) {
    if (line.size() < 2) return std::nullopt;
    auto letter = static_cast<unsigned char>(line[0]);
    std::int8_t found = line[1] == ' '       ? pairTable.withBlank[letter]
                        : line[1] == line[0] ? pairTable.twice[letter]
                                             : -1;
    if (found < 0) return std::nullopt;
    auto precedence = static_cast<Precedence>(found);
    if (precedence == Precedence::routine && !routineToo) return std::nullopt;
    return precedence;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the number in columns 4 to 6 counts as zero.
bool columnValueIsZero(std::string_view line) {
    // Three plain digits, as nearly every precedence line has them.
    if (line.size() >= 6 && isDigit(line[3]) && isDigit(line[4]) && isDigit(line[5]))
        return line[3] == '0' && line[4] == '0' && line[5] == '0';
    std::string_view column = line.size() > 3 ? line.substr(3, 3) : std::string_view();
    // Fewer plain digits, at the end of a short line, are zero when each is.
    bool digits = true;
    bool zero = true;
    for (char c : column) {
        digits = digits && isDigit(c);
        zero = zero && c == '0';
    }
    if (digits) return zero;
    // One that does not fit a 16-bit integer counts as not zero, so that no line can
    // stop a message from being moved. Three characters cannot make numberValue fail.
    return std::nearbyint(numberValue(Text(column))) == 0;
}

}  // namespace

bool isDeLine(std::string_view line) { return lineKind(line) == LineKind::de; }

bool holdsNumber(std::string_view deLine) { return deLine.find(" NR ") != std::string_view::npos; }

bool isRefileMarker(std::string_view line) { return lineKind(line) == LineKind::marker; }

std::optional<Precedence> flagPrecedence(std::string_view line) {
    auto precedence = byPair(line, false);
    if (!precedence || columnValueIsZero(line)) return std::nullopt;
    return precedence;
}

std::optional<Precedence> kvtPrecedence(std::string_view line) {
    if (line.size() < 4) return std::nullopt;
    char first = line[0];
    if (first != 'R' && first != 'P' && first != 'O' && first != 'Z') return std::nullopt;
    if (!isDigit(line[3])) return std::nullopt;
    // Routine is tested first, then Priority, Immediate and Flash; each pair belongs to
    // one precedence only, so the order of the table gives the same answer.
    return byPair(line, true);
}

std::int64_t& Census::of(Precedence precedence) {
    switch (precedence) {
        case Precedence::flash: return flash;
        case Precedence::immediate: return immediate;
        case Precedence::priority: return priority;
        case Precedence::routine: break;
    }
    return routine;
}

void Census::count(std::string_view line) {
    if (auto precedence = kvtPrecedence(line)) ++of(*precedence);
}

}  // namespace kel
