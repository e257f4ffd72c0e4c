/*
 * Reads the screen back as text. transcriptOf builds the rows through a glyph table, and
 * Transcript::next compares the result with what it gave last, so an unchanged screen is not
 * written twice. outputGlyphs maps loose bytes to the same glyphs.
 */
#include "host/transcript.h"

#include <cstdint>

#include "host/cp437.h"
#include "host/hand_back.h"

namespace kel {

const GlyphTable& utf8GlyphTable() {
    static const GlyphTable table = [] {
        GlyphTable glyphs;
        for (int code = 0; code < 256; ++code)
            glyphs[static_cast<std::size_t>(code)] = cp437Glyph(static_cast<std::uint8_t>(code));
        return glyphs;
    }();
    return table;
}

std::string transcriptOf(const Screen& screen, const GlyphTable& glyphs) {
    std::string text;
    std::size_t kept = 0;  // the text up to the last row that holds anything
    for (int r = 1; r <= Screen::rows; ++r) {
        int last = Screen::columns;
        while (last >= 1 && showsNothing(screen.at(r, last).ch)) --last;
        for (int c = 1; c <= last; ++c) text += glyphs[screen.at(r, c).ch];
        text += '\n';
        // A blank row counts only once a later row holds something: with text on rows 1 and 3
        // alone, row 2 stays as an empty line and rows 4 on are cut off.
        if (last >= 1) kept = text.size();
    }
    text.resize(kept);
    return text;
}

bool transcriptWrittenAt(ScreenMoment moment) {
    return moment == ScreenMoment::beforeClear || moment == ScreenMoment::keyWait;
}

std::string Transcript::next(const Screen& screen, const GlyphTable& glyphs) {
    std::string text = transcriptOf(screen, glyphs);
    if (text.empty() || text == last_) return {};
    last_ = text;
    return text;
}

std::string outputGlyphs(std::string_view bytes) {
    std::string shown;
    for (char c : bytes) {
        if (c == '\r' || c == '\n')
            shown += c;
        else
            shown += cp437Glyph(static_cast<std::uint8_t>(c));
    }
    return shown;
}

}  // namespace kel
