/*
 * Translates between code page 437 bytes and Unicode through one table of UTF-8 glyphs indexed by
 * code. Going out, a byte picks its string directly; coming back, cp437FromCodePoint decodes table
 * entries until one equals the code point. The two name functions keep bytes below 128 raw
 * instead, so that a name survives the way out and back. decodeUtf8 stands apart from the table
 * and checks every byte it consumes, where decodeOne relies on well-formed table strings.
 */
#include "host/cp437.h"

namespace kel {
namespace {

// Sixteen codes a line.
const char* const glyphs[256] = {
    " ", "☺", "☻",  "♥",      "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼", "►",  "◄",
    "↕", "‼", "¶",  "§",      "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#",
    "$", "%", "&",  "'",      "(", ")", "*", "+", ",", "-", ".", "/", "0", "1", "2", "3", "4",  "5",
    "6", "7", "8",  "9",      ":", ";", "<", "=", ">", "?", "@", "A", "B", "C", "D", "E", "F",  "G",
    "H", "I", "J",  "K",      "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",  "Y",
    "Z", "[", "\\", "]",      "^", "_", "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j",  "k",
    "l", "m", "n",  "o",      "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}",
    "~", "⌂", "Ç",  "ü",      "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä",  "Å",
    "É", "æ", "Æ",  "ô",      "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á",  "í",
    "ó", "ú", "ñ",  "Ñ",      "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓",  "│",
    "┤", "╡", "╢",  "╖",      "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─",  "┼",
    "╞", "╟", "╚",  "╔",      "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓",  "╫",
    "╪", "┘", "┌",  "█",      "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ",
    "Ω", "δ", "∞",  "φ",      "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·",  "√",
    "ⁿ", "²", "■",  "\u00A0",
};

// Unchecked, for the table's own strings only: the lead byte picks the length and each following
// byte adds six bits. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
char32_t decodeOne(const char* utf8) {
    auto b = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
    char32_t lead = b(0);
    if (lead < 0x80) return lead;
    if (lead < 0xE0) return ((lead & 0x1F) << 6) | (b(1) & 0x3F);
    if (lead < 0xF0) return ((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

}  // namespace

const char* cp437Glyph(std::uint8_t code) { return glyphs[code]; }

char32_t cp437CodePoint(std::uint8_t code) { return decodeOne(glyphs[code]); }

// Printable ASCII returns early; the rest is a linear scan. Codes 1 to 31 take part too, so U+263A
// gives 1.
int cp437FromCodePoint(char32_t codePoint) {
    if (codePoint >= 32 && codePoint < 127) return static_cast<int>(codePoint);
    for (int code = 1; code < 256; ++code) {
        if (code == 32) continue;
        if (cp437CodePoint(static_cast<std::uint8_t>(code)) == codePoint) return code;
    }
    return -1;
}

std::string cp437ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) out += glyphs[static_cast<unsigned char>(c)];
    return out;
}

std::string cp437NameToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto code = static_cast<unsigned char>(c);
        // Control codes stay raw here, unlike in cp437ToUtf8: byte 1 remains 1.
        if (code < 128)
            out += c;
        else
            out += glyphs[code];
    }
    return out;
}

std::optional<std::string> cp437NameFromUtf8(std::string_view name) {
    std::string bytes;
    while (!name.empty()) {
        Utf8Character c = decodeUtf8(name);
        if (c.state != Utf8Character::State::complete) return std::nullopt;
        if (c.length == 1) {
            bytes += static_cast<char>(c.codePoint);
        } else {
            int code = cp437FromCodePoint(c.codePoint);
            // Catches -1 as well. The glyph of a code below 128 is refused because cp437NameToUtf8
            // never produces it from that byte.
            if (code < 128) return std::nullopt;
            bytes += static_cast<char>(code);
        }
        name.remove_prefix(c.length);
    }
    return bytes;
}

Utf8Character decodeUtf8(std::string_view bytes) {
    using State = Utf8Character::State;
    if (bytes.empty()) return {};
    auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {State::complete, lead, 1};
    // C0 and C1 could only begin overlong forms, and F5 upward only code points past U+10FFFF, so
    // they get 0 like stray continuation bytes.
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0) return {State::invalid, 0, 1};
    // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (k == bytes.size()) return {};
        auto c = static_cast<unsigned char>(bytes[k]);
        if ((c & 0xC0) != 0x80) return {State::invalid, 0, 1};
        cp = (cp << 6) | (c & 0x3F);
    }
    // Two-byte forms are settled by the lead's range. E0 80 80 gives 0 and fails the 0x800 bound;
    // ED A0 80 gives 0xD800, a surrogate.
    bool valid = length == 2 || (length == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
                 (length == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
    if (!valid) return {State::invalid, 0, 1};
    return {State::complete, cp, length};
}

}  // namespace kel
