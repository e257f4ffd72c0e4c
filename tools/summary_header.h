// The summary header that heads a transfer file, built from the traffic file's name and
// the number of precedence lines of each precedence, by the same rules as kvt builds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/line_splitter.h"

namespace kel::tools {

// Counted wide, so that any file can be checked: a file with more lines of one
// precedence than kvt can count gets a header that kvt could not have written.
struct PrecedenceCounts {
    std::int64_t flash = 0;
    std::int64_t immediate = 0;
    std::int64_t priority = 0;
    std::int64_t routine = 0;
    bool operator==(const PrecedenceCounts&) const = default;
};

// Counts lines [first, end) by kvt's precedence test.
PrecedenceCounts countPrecedences(const std::vector<TextLine>& lines, std::size_t first);

// "ATS " + the name without its first character + " TFC (" + the parts for Flash,
// Immediate, Priority and Routine + ")", with a trailing ", " before ")" cut and one
// blank put after the first "KEO".
std::string summaryHeader(const std::string& trafficName, const PrecedenceCounts& counts);

}  // namespace kel::tools
