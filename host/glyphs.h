// What each code page 437 code shows as on a terminal, and what each byte typed on a
// terminal of a single-byte charset is as a key: the set of glyphs that the renderer
// draws with. A UTF-8 terminal gets the glyphs of host/cp437.h as they are; the sets of
// other charsets are made by the host that knows the locale (host/posix/locale_charset.h).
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
// Whether a charset's name (as nl_langinfo gives it) is UTF-8's.
bool isUtf8(std::string_view charset);

// The ASCII stand-in of a code: itself for printable ASCII, a blank for the blanks, a
// line for the box drawing, # for blocks and shades, ? for the rest.
char asciiStandIn(std::uint8_t code);
// The character of the VT100 line-drawing set that draws a box-drawing code; 0 for the
// other codes.
char lineDrawingOf(std::uint8_t code);

}  // namespace kel
