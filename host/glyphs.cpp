// The glyph tables that need no charset conversion: code page 437 in UTF-8, the ASCII
// stand-ins and the line-drawing characters. Both hosts use them.
#include "host/glyphs.h"

#include "host/cp437.h"

namespace kel {
namespace {

bool isBlankCode(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

}  // namespace

char asciiStandIn(std::uint8_t code) {
    if (code > 32 && code < 127) return static_cast<char>(code);
    if (isBlankCode(code)) return ' ';
    switch (code) {
        case 196: return '-';
        case 205: return '=';
        case 179:
        case 186: return '|';
        case 176:
        case 177:
        case 178:
        case 219:
        case 220:
        case 221:
        case 222:
        case 223:
        case 254:
        case 8:
        case 10:
        case 22: return '#';
        default: return code >= 179 && code <= 218 ? '+' : '?';
    }
}

char lineDrawingOf(std::uint8_t code) {
    switch (code) {
        case 218:
        case 201:
        case 213:
        case 214: return 'l';  // down and right
        case 191:
        case 187:
        case 184:
        case 183: return 'k';  // down and left
        case 192:
        case 200:
        case 212:
        case 211: return 'm';  // up and right
        case 217:
        case 188:
        case 190:
        case 189: return 'j';  // up and left
        case 195:
        case 204:
        case 198:
        case 199: return 't';  // vertical and right
        case 180:
        case 185:
        case 181:
        case 182: return 'u';  // vertical and left
        case 193:
        case 202:
        case 207:
        case 208: return 'v';  // up and horizontal
        case 194:
        case 203:
        case 209:
        case 210: return 'w';  // down and horizontal
        case 197:
        case 206:
        case 216:
        case 215: return 'n';  // vertical and horizontal
        case 196:
        case 205: return 'q';  // horizontal
        case 179:
        case 186: return 'x';  // vertical
        default: return 0;
    }
}

GlyphSet utf8Glyphs() {
    GlyphSet set;
    for (int code = 0; code < 256; ++code) {
        set.shown[static_cast<std::size_t>(code)] = cp437Glyph(static_cast<std::uint8_t>(code));
        set.plain[static_cast<std::size_t>(code)] = set.shown[static_cast<std::size_t>(code)];
    }
    set.typed.fill(typedByte::itself);
    return set;
}

bool isUtf8(std::string_view charset) {
    std::string letters;
    for (char c : charset) {
        if (c == '-' || c == '_') continue;
        letters += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return letters == "UTF8";
}

}  // namespace kel
