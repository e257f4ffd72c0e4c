// The screen as plain text, for a standard output that is not a terminal.
#pragma once

#include <string>

#include "common/screen.h"

namespace kel {

// The screen's text as the transcript writes it: each cell's glyph, one line a row
// with trailing blanks dropped, up to the last row that holds anything; empty for a
// blank screen.
std::string transcriptOf(const Screen& screen);

}  // namespace kel
