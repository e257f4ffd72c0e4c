#include "common/summary_header.h"

#include "common/numbers.h"
#include "common/strings.h"

namespace kel {
namespace {

// The digits of a count, then its suffix; nothing for a count of 0.
Text partText(std::int64_t count, const char* suffix) {
    if (count == 0) return "";
    return midText(numberText(count), 2, restOfText) + suffix;
}

}  // namespace

Text summaryHeader(const Text& trafficName, const Census& census) {
    // The first character of the name, the "&" of a traffic file name, is left out.
    Text header = "ATS " + midText(trafficName, 2, restOfText) + " TFC (";
    Text routinePart = partText(census.routine, " R");
    if (census.flash > 0) header += partText(census.flash, " ZZ,") + " ";
    if (census.immediate > 0) header += partText(census.immediate, " OO,") + " ";
    if (census.priority > 0)
        header += partText(census.priority, " PP,") + " " + routinePart + ")";
    else
        header += routinePart + ")";

    // Without Routine traffic the last part leaves its comma before the parenthesis.
    if (int p = findText(header, ", )"); p != 0) header = leftText(header, p - 1) + ")";
    // One blank goes directly after the first KEO.
    if (int p = findText(header, "KEO"); p != 0)
        header = leftText(header, p + 2) + " " + midText(header, p + 3, restOfText);
    return header;
}

}  // namespace kel
