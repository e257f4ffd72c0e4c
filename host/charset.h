// The PC's characters in the charset of the user's locale: what each code page 437 code
// sends to the terminal, and what each byte typed on a terminal of a single-byte
// charset is as a key. A UTF-8 locale gets the glyphs of host/cp437.h as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/key_decoder.h"

namespace kel {

struct GlyphSet {
    bool utf8 = true;
    // The bytes each code shows as on the screen: a character of the charset, one of
    // the terminal's line-drawing set (lineDrawing set) or a fixed ASCII stand-in.
    std::array<std::string, 256> shown;
    std::array<bool, 256> lineDrawing{};
    // The same without the line-drawing set, for plain text.
    std::array<std::string, 256> plain;
    // What each typed byte is (not for UTF-8).
    TypedBytes typed{};
};

// UTF-8: every code as its glyph.
GlyphSet utf8Glyphs();
// The glyphs in a charset (as nl_langinfo names it); lineDrawingMap is the terminal's
// acsc, empty when it has no line-drawing set.
GlyphSet glyphsFor(const std::string& charset, const std::string& lineDrawingMap);

// The charset of the locale that LC_ALL, LC_CTYPE and LANG name, in that order; from
// the locale's name when it is not installed. The program's own locale is not changed.
std::string localeCharset();
bool isUtf8(std::string_view charset);

// The ASCII stand-in of a code: itself for printable ASCII, a blank for the blanks, a
// line for the box drawing, # for blocks and shades, ? for the rest.
char asciiStandIn(std::uint8_t code);
// The character of the VT100 line-drawing set that draws a box-drawing code; 0 for the
// other codes.
char lineDrawingOf(std::uint8_t code);

}  // namespace kel
