#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kel {
namespace {

// The one code point a UTF-8 text holds; -1 when it is not exactly one valid one.
long singleCodePoint(const std::string& s) {
    if (s.empty()) return -1;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t length = b(0) < 0x80 ? 1 : b(0) >= 0xC2 && b(0) <= 0xDF ? 2
                       : b(0) >= 0xE0 && b(0) <= 0xEF ? 3 : b(0) >= 0xF0 && b(0) <= 0xF4 ? 4 : 0;
    if (length == 0 || s.size() != length) return -1;
    long cp = length == 1 ? b(0) : b(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)) return -1;
    if (cp >= 0xD800 && cp <= 0xDFFF) return -1;
    return cp;
}

TEST(Cp437Test, KnownGlyphs) {
    const std::pair<int, const char*> cases[] = {
        {0, " "},   {1, "☺"},   {3, "♥"},   {7, "•"},   {13, "♪"},   {27, "←"},
        {31, "▼"},  {32, " "},  {65, "A"},  {126, "~"}, {127, "⌂"},  {128, "Ç"},
        {129, "ü"}, {158, "₧"}, {176, "░"}, {186, "║"}, {187, "╗"},  {188, "╝"},
        {200, "╚"}, {201, "╔"}, {205, "═"}, {219, "█"}, {224, "α"},  {227, "π"},
        {236, "∞"}, {248, "°"}, {251, "√"}, {254, "■"}, {255, "\u00A0"},
    };
    for (auto [code, glyph] : cases)
        EXPECT_STREQ(cp437Glyph(static_cast<std::uint8_t>(code)), glyph) << "code " << code;
}

TEST(Cp437Test, EveryCodeIsOnePrintableCodePointAndRoundTrips) {
    std::set<long> seen;
    for (int code = 0; code < 256; ++code) {
        auto c = static_cast<std::uint8_t>(code);
        long cp = singleCodePoint(cp437Glyph(c));
        ASSERT_GE(cp, 0) << "code " << code;
        EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "control from code " << code;
        EXPECT_EQ(static_cast<long>(cp437CodePoint(c)), cp);
        if (code != 0) {
            EXPECT_TRUE(seen.insert(cp).second) << "code " << code << " repeats a glyph";
            EXPECT_EQ(cp437FromCodePoint(static_cast<char32_t>(cp)), code);
        }
    }
    EXPECT_EQ(cp437FromCodePoint(U'€'), -1);
}

TEST(Cp437Test, TextsAndNames) {
    EXPECT_EQ(cp437ToUtf8(std::string("\x1b]0;x\x07\x9b" "2J\0", 10)), "←]0;x•¢2J ");
    // In a name only the bytes above 127 change.
    EXPECT_EQ(cp437NameToUtf8("C:\\TFC\\M\x81\xe1.M$"), "C:\\TFC\\Müß.M$");
    EXPECT_EQ(cp437NameToUtf8("a\x01"), "a\x01");
}

}  // namespace
}  // namespace kel
