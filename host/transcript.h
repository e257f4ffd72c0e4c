// The screen as plain text, for a standard output that is not a terminal; and the
// bytes for standard output, as the terminal shows them.
#pragma once

#include <string>
#include <string_view>

#include "common/host.h"
#include "common/screen.h"

namespace kel {

// The screen's text as the transcript writes it: each cell's glyph, one line a row
// with trailing blanks dropped, up to the last row that holds anything; empty for a
// blank screen.
std::string transcriptOf(const Screen& screen);

// When the transcript writes the screen out (besides the end): before it is cleared
// and when waitForKey begins.
bool transcriptWrittenAt(ScreenMoment moment);

// The transcript as it goes out: the screen's text each time it holds something and has
// changed since it was last written.
class Transcript {
public:
    // What to write now; empty when nothing is to be written.
    std::string next(const Screen& screen);

private:
    std::string last_;
};

// Bytes for standard output on a terminal or console: each byte as its glyph, the line
// ends (CR and LF) kept as they are.
std::string outputGlyphs(std::string_view bytes);

}  // namespace kel
