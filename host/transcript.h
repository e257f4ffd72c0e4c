// The screen as plain text, for a standard output that is not a terminal; and the
// bytes for standard output, as the terminal shows them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/host.h"
#include "common/screen.h"

namespace kel {

// What each code of code page 437 shows as in plain text.
using GlyphTable = std::array<std::string, 256>;
// Each code as its glyph in UTF-8.
const GlyphTable& utf8GlyphTable();

// The screen's text as the transcript writes it: each cell's glyph, one line a row
// with trailing blanks dropped, up to the last row that holds anything; empty for a
// blank screen.
std::string transcriptOf(const Screen& screen, const GlyphTable& glyphs = utf8GlyphTable());

// When the transcript writes the screen out (besides the end): before it is cleared
// and when waitForKey begins.
bool transcriptWrittenAt(ScreenMoment moment);

// The transcript as it goes out: the screen's text each time it holds something and has
// changed since it was last written.
class Transcript {
public:
    // What to write now; empty when nothing is to be written.
    std::string next(const Screen& screen, const GlyphTable& glyphs = utf8GlyphTable());

private:
    std::string last_;
};

// Bytes for standard output on a terminal or console: each byte as its glyph, the line
// ends (CR and LF) kept as they are.
std::string outputGlyphs(std::string_view bytes);

}  // namespace kel
