// Code page 437, the PC's character set, onto Unicode: one glyph for each of the 256
// codes, control codes included, as the PC's screen showed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
// A host name back to the bytes that the programs built it from; nullopt when no bytes
// give that name (a character that the code page lacks, or one that stands for a byte
// below 128, which a name holds as itself).
std::optional<std::string> cp437NameFromUtf8(std::string_view name);

// The UTF-8 character at the front of some bytes: complete (its code point and length,
// 1 to 4 bytes), incomplete (the bytes end before it does; what came is valid so far) or
// invalid (the first byte begins no valid character: a stray continuation byte, a lead
// byte not followed by its continuation bytes, an overlong form, a surrogate or a code
// point beyond U+10FFFF).
struct Utf8Character {
    enum class State { complete, incomplete, invalid };
    State state = State::incomplete;
    char32_t codePoint = 0;
    std::size_t length = 0;
};
Utf8Character decodeUtf8(std::string_view bytes);

}  // namespace kel
