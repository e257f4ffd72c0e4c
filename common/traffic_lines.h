// The vocabulary of lines that the message, traffic and transfer files share, and the
// precedence table. Every test is exact, byte for byte and case-sensitive.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

using Text = std::string;

enum class Precedence { flash, immediate, priority, routine };

struct PrecedenceEntry {
    Precedence precedence;
    const char* pairs[2];   // the prosign pairs at the start of a precedence line
    const char* alarmName;  // the name the alarm banner shows; nullptr for Routine
    int bannerRow;          // the screen row of the alarm banner; 0 for Routine
};

// Flash, Immediate, Priority, Routine, in that order.
extern const std::array<PrecedenceEntry, 4> precedenceTable;
const PrecedenceEntry& precedenceEntry(Precedence precedence);

// The refile marker line as flag writes it.
inline const Text refileMarkerLine = "*** ";

// What a line is to the programs, from one look at its start. The kinds cannot meet:
// each begins with a character of its own.
enum class LineKind : std::uint8_t {
    other,
    de,          // begins with "DE "
    end,         // begins with "NNNN"
    blank,       // empty, or blanks (20h) only; a tab is not a blank
    marker,      // begins with "***": a refile marker
    precedence,  // begins with R, P, O or Z: may be a precedence line
};
// The characters that a line of a kind other than LineKind::other can begin with.
inline constexpr std::array<bool, 256> beginsKind = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'D', 'N', ' ', '*', 'R', 'P', 'O', 'Z'}) table[c] = true;
    return table;
}();

inline LineKind lineKind(std::string_view line) {
    if (line.empty()) return LineKind::blank;
    // Most lines are text, and end here.
    if (!beginsKind[static_cast<unsigned char>(line[0])]) return LineKind::other;
    switch (line[0]) {
        case 'D':
            return line.size() >= 3 && line[1] == 'E' && line[2] == ' ' ? LineKind::de
                                                                        : LineKind::other;
        case 'N': return line.starts_with("NNNN") ? LineKind::end : LineKind::other;
        case ' ':
            return line.find_first_not_of(' ') == std::string_view::npos ? LineKind::blank
                                                                         : LineKind::other;
        case '*': return line.starts_with("***") ? LineKind::marker : LineKind::other;
        case 'R':
        case 'P':
        case 'O':
        case 'Z': return LineKind::precedence;
        default: return LineKind::other;
    }
}

bool isDeLine(std::string_view line);
// A marker that the refiling has left behind.
bool isRefileMarker(std::string_view line);
// Of a DE line: whether it holds " NR ".
bool holdsNumber(std::string_view deLine);

// flag's precedence test: columns 1 and 2 hold "Z ", "ZZ", "O ", "OO", "P " or "PP"
// and the number in columns 4 to 6 is not zero. A number that does not fit a 16-bit
// integer counts as not zero.
std::optional<Precedence> flagPrecedence(std::string_view line);
// kvt's precedence test: at least four characters, the first one of R, P, O, Z, the
// fourth a digit; then classified by the pair ("R "/"RR", "PP"/"P ", "OO"/"O ",
// "ZZ"/"Z "). A precedence line that matches no pair gives nothing.
std::optional<Precedence> kvtPrecedence(std::string_view line);

// The precedence lines of a traffic file by kvt's test, counted for each precedence.
// Counted wide, so that any file can be counted.
struct Census {
    std::int64_t flash = 0;
    std::int64_t immediate = 0;
    std::int64_t priority = 0;
    std::int64_t routine = 0;

    std::int64_t& of(Precedence precedence);
    // Counts the line when it is a precedence line.
    void count(std::string_view line);
    bool operator==(const Census&) const = default;
};

}  // namespace kel
