#include "host/posix/locale_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "host/cp437.h"

namespace kel {
namespace {

// One conversion between a charset and UCS-4, little-endian, opened once.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing when any of it cannot be.
    std::string convert(std::string in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[32];
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return {};
        return std::string(out, static_cast<std::size_t>(outPtr - out));
    }

private:
    iconv_t cd_;
};

std::string ucs4(char32_t codePoint) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((codePoint >> (8 * i)) & 0xFF);
    return bytes;
}

char32_t fromUcs4(const std::string& bytes) {
    char32_t cp = 0;
    for (int i = 3; i >= 0; --i)
        cp = (cp << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return cp;
}

// One byte of the charset's upper half that is not a C1 control: a terminal in an
// 8-bit charset may take 0x80 to 0x9F for controls, and a character of several bytes
// may take two columns.
bool isShowableByte(const std::string& bytes) {
    return bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) >= 0xA0;
}

// The terminal's character for a VT100 line-drawing character; 0 when its map lacks it
// (or has a control byte for it).
char terminalLineDrawing(const std::string& map, char vt100) {
    if (vt100 == 0) return 0;
    for (std::size_t i = 0; i + 1 < map.size(); i += 2) {
        auto drawn = static_cast<unsigned char>(map[i + 1]);
        if (map[i] == vt100) return drawn >= 0x20 && drawn != 0x7F ? map[i + 1] : 0;
    }
    return 0;
}

// A locale's charset from its name (language_territory.charset@modifier).
std::string charsetOfName(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return "ANSI_X3.4-1968";
    std::string_view charset = name.substr(dot + 1);
    return std::string(charset.substr(0, charset.find('@')));
}

}  // namespace

GlyphSet glyphsFor(const std::string& charset, const std::string& lineDrawingMap) {
    if (isUtf8(charset)) return utf8Glyphs();
    GlyphSet set;
    set.utf8 = false;
    Converter out(charset.c_str(), "UCS-4LE");
    Converter in("UCS-4LE", charset.c_str());
    for (int n = 0; n < 256; ++n) {
        auto code = static_cast<std::uint8_t>(n);
        auto i = static_cast<std::size_t>(n);
        std::string bytes(1, asciiStandIn(code));
        bool inCharset = false;
        if (code != 0 && code != 32 && !(code > 32 && code < 127) && out.ok()) {
            std::string converted = out.convert(ucs4(cp437CodePoint(code)));
            inCharset = isShowableByte(converted);
            if (inCharset) bytes = converted;
        }
        set.plain[i] = bytes;
        set.shown[i] = bytes;
        char drawn = inCharset ? 0 : terminalLineDrawing(lineDrawingMap, lineDrawingOf(code));
        if (drawn) {
            set.shown[i] = std::string(1, drawn);
            set.lineDrawing[i] = true;
        }
    }
    set.typed.fill(typedByte::itself);
    for (int byte = 0x80; byte < 0x100 && in.ok(); ++byte) {
        std::string converted = in.convert(std::string(1, static_cast<char>(byte)));
        if (converted.size() != 4) continue;
        char32_t cp = fromUcs4(converted);
        if (cp < 0xA0) continue;  // a control: the byte as it is
        int code = cp437FromCodePoint(cp);
        set.typed[static_cast<std::size_t>(byte)] =
            code < 0 ? typedByte::unknown : static_cast<std::int16_t>(code);
    }
    return set;
}

std::string localeCharset() {
    const char* name = "C";
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    // A name that says UTF-8, C and POSIX need no look into the locales.
    std::string named = charsetOfName(name);
    if (isUtf8(named) || std::string_view(name) == "C" || std::string_view(name) == "POSIX")
        return named;
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        std::string charset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        return charset;
    }
    return named;  // not installed: the charset its name gives
}

}  // namespace kel
