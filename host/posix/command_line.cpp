/*
 * Converts the program's arguments to code page 437, choosing the method by charset: UTF-8 is
 * decoded character by character, while other charsets go byte by byte through a lookup table.
 * Arguments that are pure ASCII skip both.
 */
#include "host/posix/command_line.h"

#include <algorithm>
#include <optional>

#include "host/cp437.h"
#include "host/posix/locale_charset.h"

namespace kel {
namespace {

constexpr char lacking = '?';

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string fromUtf8(const std::string& text) {
    std::string codes;
    std::size_t at = 0;
    while (at < text.size()) {
        Utf8Character c = decodeUtf8(std::string_view(text).substr(at));
        // Advancing a single byte here keeps the loop moving on malformed input and lets decoding
        // resume at the very next byte.
        if (c.state != Utf8Character::State::complete || c.length == 1) {
            codes += text[at++];  // ASCII, or a byte that begins no character: itself
            continue;
        }
        // For example, the two bytes C3 A9 (é) become the single code 0x82, and at moves on by 2.
        int code = cp437FromCodePoint(c.codePoint);
        codes += code < 0 ? lacking : static_cast<char>(code);
        at += c.length;
    }
    return codes;
}

std::string fromBytes(const std::string& text, const TypedBytes& typed) {
    std::string codes;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        std::int16_t code = byte < 0x80 ? byte : typed[byte];
        // Both markers are compared while code is still 16 bits wide, before the cast to char
        // narrows it.
        if (code == typedByte::itself) code = byte;
        codes += code == typedByte::unknown ? lacking : static_cast<char>(code);
    }
    return codes;
}

}  // namespace

std::vector<std::string> argumentsInCp437(const std::vector<std::string>& arguments,
                                          const std::string& charset) {
    if (std::all_of(arguments.begin(), arguments.end(), isAscii)) return arguments;
    std::optional<GlyphSet> glyphs;
    std::vector<std::string> converted;
    for (const std::string& argument : arguments) {
        if (isAscii(argument)) {
            converted.push_back(argument);
        } else if (isUtf8(charset)) {
            converted.push_back(fromUtf8(argument));
        } else {
            // Looked up at most once per call, when the first argument needs it.
            if (!glyphs) glyphs = glyphsFor(charset, "");
            converted.push_back(fromBytes(argument, glyphs->typed));
        }
    }
    return converted;
}

}  // namespace kel
