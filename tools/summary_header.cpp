#include "tools/summary_header.h"

#include "common/traffic_lines.h"

namespace kel::tools {

PrecedenceCounts countPrecedences(const std::vector<TextLine>& lines, std::size_t first) {
    PrecedenceCounts counts;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const auto precedence = kvtPrecedence(lines[i].text);
        if (!precedence) continue;
        switch (*precedence) {
            case Precedence::flash: ++counts.flash; break;
            case Precedence::immediate: ++counts.immediate; break;
            case Precedence::priority: ++counts.priority; break;
            case Precedence::routine: ++counts.routine; break;
        }
    }
    return counts;
}

namespace {
// The count's digits and the suffix; empty for a count of 0.
std::string partText(std::int64_t count, const char* suffix) {
    return count > 0 ? std::to_string(count) + suffix : std::string();
}
}  // namespace

std::string summaryHeader(const std::string& trafficName, const PrecedenceCounts& counts) {
    // The first character of the name (the "&" of a traffic file name) is left out.
    std::string header = "ATS " + (trafficName.size() > 1 ? trafficName.substr(1) : "") + " TFC (";
    const std::string routinePart = partText(counts.routine, " R");
    if (counts.flash > 0) header += partText(counts.flash, " ZZ,") + " ";
    if (counts.immediate > 0) header += partText(counts.immediate, " OO,") + " ";
    if (counts.priority > 0)
        header += partText(counts.priority, " PP,") + " " + routinePart + ")";
    else
        header += routinePart + ")";

    // Without a Routine part the last part written ends in ", " before the ")".
    if (const auto p = header.find(", )"); p != std::string::npos) header = header.substr(0, p) + ")";
    // One blank goes after the first KEO, wherever it stands.
    if (const auto p = header.find("KEO"); p != std::string::npos) header.insert(p + 3, 1, ' ');
    return header;
}

}  // namespace kel::tools
