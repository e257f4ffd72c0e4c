// Code page 437, the PC's character set, onto Unicode: one glyph for each of the 256
// codes, control codes included, as the PC's screen showed them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kel {

// The glyph of a code as UTF-8 (one character, never a control code; 0 and 32 are a
// blank, 255 the no-break space).
const char* cp437Glyph(std::uint8_t code);
// The Unicode code point of that glyph.
char32_t cp437CodePoint(std::uint8_t code);
// The code whose glyph is the code point, from 32 up (so printable ASCII maps to
// itself); -1 when code page 437 has no such character.
int cp437FromCodePoint(char32_t codePoint);

// Every byte of a screen text as its glyph.
std::string cp437ToUtf8(std::string_view bytes);
// A name as the programs build it onto a host name: bytes below 128 stay as they are,
// bytes above 127 become their code page 437 characters.
std::string cp437NameToUtf8(std::string_view bytes);

}  // namespace kel
