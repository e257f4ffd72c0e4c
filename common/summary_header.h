// The summary header that heads a transfer file: the traffic file's name and the census
// of its precedence lines in one line, such as ATS KE42 TFC (1 ZZ, 2 PP, 3 R).
#pragma once

#include "common/traffic_lines.h"

namespace kel {

// "ATS " + the name without its first character + " TFC (" + the parts for Flash,
// Immediate, Priority and Routine + ")", with a trailing ", " before ")" cut and one
// blank put after the first "KEO".
Text summaryHeader(const Text& trafficName, const Census& census);

}  // namespace kel
