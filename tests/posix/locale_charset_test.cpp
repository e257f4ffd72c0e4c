#include "host/posix/locale_charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "host/cp437.h"

namespace kel {
namespace {

// Every code in ASCII, sixteen a line: the stand-ins where ASCII lacks the glyph.
const char asciiGlyphs[] =
    " ???????#?#?????"
    "??????#?????????"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~?"
    "????????????????"
    "????????????????"
    "????????????????"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "????????????????"
    "??????????????# ";

// The codes whose glyph ISO-8859-1 has, with its byte there.
const std::map<int, unsigned char> latin1 = {
    {20, 0xB6},  {21, 0xA7},  {128, 0xC7}, {129, 0xFC}, {130, 0xE9}, {131, 0xE2}, {132, 0xE4},
    {133, 0xE0}, {134, 0xE5}, {135, 0xE7}, {136, 0xEA}, {137, 0xEB}, {138, 0xE8}, {139, 0xEF},
    {140, 0xEE}, {141, 0xEC}, {142, 0xC4}, {143, 0xC5}, {144, 0xC9}, {145, 0xE6}, {146, 0xC6},
    {147, 0xF4}, {148, 0xF6}, {149, 0xF2}, {150, 0xFB}, {151, 0xF9}, {152, 0xFF}, {153, 0xD6},
    {154, 0xDC}, {155, 0xA2}, {156, 0xA3}, {157, 0xA5}, {160, 0xE1}, {161, 0xED}, {162, 0xF3},
    {163, 0xFA}, {164, 0xF1}, {165, 0xD1}, {166, 0xAA}, {167, 0xBA}, {168, 0xBF}, {170, 0xAC},
    {171, 0xBD}, {172, 0xBC}, {173, 0xA1}, {174, 0xAB}, {175, 0xBB}, {225, 0xDF}, {230, 0xB5},
    {241, 0xB1}, {246, 0xF7}, {248, 0xB0}, {250, 0xB7}, {253, 0xB2}, {255, 0xA0},
};

// The VT100's line-drawing set, as most descriptions list it.
const std::string vt100Map = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

TEST(CharsetTest, AsciiOverAllCodes) {
    for (const char* charset : {"ANSI_X3.4-1968", "ASCII"}) {
        GlyphSet set = glyphsFor(charset, "");
        EXPECT_FALSE(set.utf8);
        for (int code = 0; code < 256; ++code) {
            std::string want(1, asciiGlyphs[code]);
            EXPECT_EQ(set.shown[static_cast<std::size_t>(code)], want)
                << charset << " code " << code;
            EXPECT_EQ(set.plain[static_cast<std::size_t>(code)], want)
                << charset << " code " << code;
            EXPECT_FALSE(set.lineDrawing[static_cast<std::size_t>(code)]);
            EXPECT_EQ(asciiStandIn(static_cast<std::uint8_t>(code)), asciiGlyphs[code]);
        }
    }
}

TEST(CharsetTest, Latin1OverAllCodes) {
    GlyphSet set = glyphsFor("ISO-8859-1", "");
    for (int code = 0; code < 256; ++code) {
        auto it = latin1.find(code);
        std::string want = it != latin1.end() ? std::string(1, static_cast<char>(it->second))
                                              : std::string(1, asciiGlyphs[code]);
        EXPECT_EQ(set.shown[static_cast<std::size_t>(code)], want) << "code " << code;
    }
    // Typed: a Latin-1 character is its code page 437 code, one the code page lacks is
    // one unknown key, a C1 control byte stays as it is.
    EXPECT_EQ(set.typed[0xE9], 130);
    EXPECT_EQ(set.typed[0xA0], 255);
    EXPECT_EQ(set.typed[0xA4], typedByte::unknown);  // the currency sign
    EXPECT_EQ(set.typed[0x85], typedByte::itself);
    for (const auto& [code, byte] : latin1) EXPECT_EQ(set.typed[byte], code) << int(byte);
    // ASCII defines no byte above 127: each stays as it is.
    GlyphSet ascii = glyphsFor("ANSI_X3.4-1968", "");
    for (int byte = 0x80; byte < 0x100; ++byte)
        EXPECT_EQ(ascii.typed[static_cast<std::size_t>(byte)], typedByte::itself) << byte;
}

// Box drawing goes through the terminal's line-drawing set where it has one, the rest
// as before; UTF-8 is the code page's glyphs as they are.
TEST(CharsetTest, LineDrawingAndUtf8) {
    GlyphSet set = glyphsFor("ISO-8859-1", vt100Map);
    const std::pair<int, char> frame[] = {{201, 'l'}, {205, 'q'}, {187, 'k'}, {186, 'x'},
                                          {200, 'm'}, {188, 'j'}, {197, 'n'}, {195, 't'}};
    for (auto [code, vt100] : frame) {
        EXPECT_TRUE(set.lineDrawing[static_cast<std::size_t>(code)]) << code;
        EXPECT_EQ(set.shown[static_cast<std::size_t>(code)], std::string(1, vt100)) << code;
        EXPECT_EQ(set.plain[static_cast<std::size_t>(code)], std::string(1, asciiGlyphs[code]));
    }
    int drawn = 0;
    for (int code = 0; code < 256; ++code)
        if (set.lineDrawing[static_cast<std::size_t>(code)]) {
            ++drawn;
            EXPECT_TRUE(code >= 179 && code <= 218) << code;
        }
    EXPECT_EQ(drawn, 40);
    EXPECT_EQ(set.shown[130], "\xe9");
    EXPECT_EQ(set.shown[219], "#");  // a block is no line
    // A map that lacks a character leaves its stand-in.
    EXPECT_FALSE(glyphsFor("ANSI_X3.4-1968", "qqxx").lineDrawing[201]);

    for (const char* charset : {"UTF-8", "utf8", "UTF8"}) {
        GlyphSet utf8 = glyphsFor(charset, vt100Map);
        EXPECT_TRUE(utf8.utf8);
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(utf8.shown[static_cast<std::size_t>(code)],
                      cp437Glyph(static_cast<std::uint8_t>(code)));
            EXPECT_FALSE(utf8.lineDrawing[static_cast<std::size_t>(code)]);
        }
    }
}

// The charset of the locale that the environment names, installed or not.
TEST(CharsetTest, TheLocalesCharset) {
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;
    } cases[] = {
        {"C", nullptr, "C.UTF-8", false},
        {"C.UTF-8", nullptr, "C", true},
        {nullptr, "C.UTF-8", "C", true},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, nullptr, false},
        {"POSIX", nullptr, nullptr, false},
        // not installed here: the name says what the terminal is set up for
        {"xx_YY.UTF-8", nullptr, nullptr, true},
        {"xx_YY.ISO-8859-15@euro", nullptr, nullptr, false},
    };
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        set("LC_ALL", c.lcAll);
        set("LC_CTYPE", c.lcCtype);
        set("LANG", c.lang);
        EXPECT_EQ(isUtf8(localeCharset()), c.utf8)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
            << (c.lang ? c.lang : "-") << ": " << localeCharset();
    }
    set("LC_ALL", "xx_YY.ISO-8859-15@euro");
    EXPECT_EQ(localeCharset(), "ISO-8859-15");
    set("LC_ALL", "C");
    EXPECT_EQ(localeCharset(), "ANSI_X3.4-1968");
}

}  // namespace
}  // namespace kel
