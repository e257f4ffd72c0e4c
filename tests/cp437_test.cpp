/*
 * Checks the conversions between code page 437 bytes and Unicode, in both directions, and the
 * UTF-8 decoder. Texts and names follow different rules: a text turns control codes into their
 * glyphs, while a name keeps the bytes below 128 as they are, so that it can be turned back
 * exactly. The glyph table is checked by way of the decoder, which has its own table of good,
 * unfinished and bad sequences.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kel {
namespace {

// The one code point a UTF-8 text holds; -1 when it is not exactly one valid one.
long singleCodePoint(const std::string& s) {
    Utf8Character c = decodeUtf8(s);
    if (c.state != Utf8Character::State::complete || c.length != s.size()) return -1;
    return static_cast<long>(c.codePoint);
}

TEST(Cp437Test, KnownGlyphs) {
    const std::pair<int, const char*> cases[] = {
        {0, " "},   {1, "☺"},   {3, "♥"},   {7, "•"},   {13, "♪"},       {27, "←"},
        {31, "▼"},  {32, " "},  {65, "A"},  {126, "~"}, {127, "⌂"},      {128, "Ç"},
        {129, "ü"}, {158, "₧"}, {176, "░"}, {186, "║"}, {187, "╗"},      {188, "╝"},
        {200, "╚"}, {201, "╔"}, {205, "═"}, {219, "█"}, {224, "α"},      {227, "π"},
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
        // A glyph must not be a control character itself, neither below 0x20 nor from 0x7F to
        // 0x9F, or showing it could act on the terminal.
        EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "control from code " << code;
        EXPECT_EQ(static_cast<long>(cp437CodePoint(c)), cp);
        // Code 0 shows as a space, like code 32, so it would fail both checks: the space belongs
        // to 32 on the way back.
        if (code != 0) {
            EXPECT_TRUE(seen.insert(cp).second) << "code " << code << " repeats a glyph";
            EXPECT_EQ(cp437FromCodePoint(static_cast<char32_t>(cp)), code);
        }
    }
    EXPECT_EQ(cp437FromCodePoint(U'€'), -1);
}

TEST(Cp437Test, TextsAndNames) {
    // The length of 10 keeps the final zero byte, which becomes a space. The literal is split
    // before the 2, a hex digit that would otherwise join the escape.
    EXPECT_EQ(cp437ToUtf8(std::string("\x1b]0;x\x07\x9b"
                                      "2J\0",
                                      10)),
              "←]0;x•¢2J ");
    // In a name only the bytes above 127 change.
    EXPECT_EQ(cp437NameToUtf8("C:\\TFC\\M\x81\xe1.M$"), "C:\\TFC\\Müß.M$");
    // In a text, byte 1 would become a smiling face; in a name it stays byte 1.
    EXPECT_EQ(cp437NameToUtf8("a\x01"), "a\x01");
}

TEST(Cp437Test, Utf8Characters) {
    using State = Utf8Character::State;
    const struct {
        std::string bytes;
        State state;
        char32_t codePoint;
        // Bytes the result covers: 0 while more input could still complete the character, and 1
        // for an invalid start, so that decoding can resume at the next byte.
        std::size_t length;
    } cases[] = {
        {"A", State::complete, U'A', 1},
        {std::string(1, '\0'), State::complete, 0, 1},
        {"\xc3\x87x", State::complete, U'Ç', 2},  // only the first character
        {"\xe2\x95\x90", State::complete, U'═', 3},
        {"\xf0\x9f\x98\x80", State::complete, 0x1F600, 4},
        {"\xf4\x8f\xbf\xbf", State::complete, 0x10FFFF, 4},
        {"", State::incomplete, 0, 0},
        {"\xe2", State::incomplete, 0, 0},
        {"\xe2\x95", State::incomplete, 0, 0},
        {"\xe0\x80", State::incomplete, 0, 0},       // told only at its third byte
        {"\x80", State::invalid, 0, 1},              // a stray continuation byte
        {"\xc1\x81", State::invalid, 0, 1},          // overlong two-byte forms
        {"\xe0\x83\x87", State::invalid, 0, 1},      // overlong three-byte form
        {"\xed\xa0\x80", State::invalid, 0, 1},      // a surrogate
        {"\xf4\x90\x80\x80", State::invalid, 0, 1},  // beyond U+10FFFF
        {"\xf5\x80\x80\x80", State::invalid, 0, 1},
        {"\xe2x\x90", State::invalid, 0, 1},  // a lead without its bytes
    };
    for (const auto& c : cases) {
        Utf8Character got = decodeUtf8(c.bytes);
        EXPECT_EQ(got.state, c.state) << ::testing::PrintToString(c.bytes);
        // The code point is compared only for a complete character; in the other states the
        // table's 0 is just a filler.
        if (c.state == State::complete) {
            EXPECT_EQ(got.codePoint, c.codePoint);
        }
        EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(c.bytes);
    }
}

// Each of the 256 byte values must survive the way to UTF-8 and back, the zero byte included. A
// character that no byte turns into is refused, so one name cannot be spelled in two ways: the
// overlong E0 83 87 carries the value 0xC7, the same as the proper C3 87.
TEST(Cp437Test, NamesBackToTheirBytes) {
    for (int code = 0; code < 256; ++code) {
        std::string name = "&KE" + std::string(1, static_cast<char>(code));
        EXPECT_EQ(cp437NameFromUtf8(cp437NameToUtf8(name)), name) << "code " << code;
    }
    EXPECT_EQ(cp437NameFromUtf8("\xe2\x82\xac"), std::nullopt);  // no such character
    EXPECT_EQ(cp437NameFromUtf8("\xe2\x98\xba"), std::nullopt);  // byte 1 stands as itself
    EXPECT_EQ(cp437NameFromUtf8("A\xc3"), std::nullopt);         // cut short
    EXPECT_EQ(cp437NameFromUtf8("\xe0\x83\x87"), std::nullopt);  // overlong Ç
}

}  // namespace
}  // namespace kel
