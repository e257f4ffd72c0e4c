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

// Compared character by character: the starts are a few letters, and this runs for
// every line.
template <std::size_t N>
bool beginsWith(const Text& line, const char (&start)[N]) {
    if (line.size() < N - 1) return false;
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (line[i] != start[i]) return false;
    return true;
}

// The precedence whose prosign pair stands in columns 1 and 2 of the line.
std::optional<Precedence> byPair(const Text& line, bool routineToo) {
    if (line.size() < 2) return std::nullopt;
    // Every pair is a letter and a blank or the letter twice: most lines end here.
    if (line[1] != ' ' && line[1] != line[0]) return std::nullopt;
    for (const PrecedenceEntry& entry : precedenceTable) {
        if (entry.precedence == Precedence::routine && !routineToo) continue;
        for (const char* pair : entry.pairs)
            if (line[0] == pair[0] && line[1] == pair[1]) return entry.precedence;
    }
    return std::nullopt;
}

}  // namespace

bool isDeLine(const Text& line) { return beginsWith(line, "DE "); }

bool needsRefileMarker(const Text& line) {
    return isDeLine(line) && std::string_view(line).find(" NR ") != std::string_view::npos;
}

bool isEndLine(const Text& line) { return beginsWith(line, "NNNN"); }

bool isBlankLine(const Text& line) { return line.find_first_not_of(' ') == Text::npos; }

bool isRefileMarker(const Text& line) { return beginsWith(line, "***"); }

std::optional<Precedence> flagPrecedence(const Text& line) {
    // The column value is that of columns 4 to 6; one that does not fit a 16-bit integer
    // counts as not zero, so that no line can stop a message from being moved. Three
    // characters cannot make numberValue fail, so the pair may be looked at first.
    auto precedence = byPair(line, false);
    if (!precedence) return std::nullopt;
    double value = numberValue(line.size() > 3 ? line.substr(3, 3) : Text());
    if (std::nearbyint(value) == 0) return std::nullopt;
    return precedence;
}

std::optional<Precedence> kvtPrecedence(const Text& line) {
    if (line.size() < 4) return std::nullopt;
    char first = line[0];
    if (first != 'R' && first != 'P' && first != 'O' && first != 'Z') return std::nullopt;
    if (line[3] < '0' || line[3] > '9') return std::nullopt;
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

void Census::count(const Text& line) {
    if (auto precedence = kvtPrecedence(line)) ++of(*precedence);
}

}  // namespace kel
