#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

std::string ext(int scan) { return extendedKey(static_cast<std::uint8_t>(scan)); }

// Every key that the bytes give, read at one moment after the pause.
std::vector<std::string> keysOf(const std::string& bytes) {
    KeyDecoder decoder;
    decoder.feed(bytes, 1.0);
    std::vector<std::string> keys;
    for (std::string key; !(key = decoder.next(2.0)).empty();) keys.push_back(key);
    return keys;
}

TEST(KeyDecoderTest, SequencesOfTheTableAreOneKeyEach) {
    const std::pair<const char*, int> cases[] = {
        // cursor keys, normal and application forms, with modifiers, rxvt's shifted
        {"\x1b[A", 72},
        {"\x1b[B", 80},
        {"\x1b[C", 77},
        {"\x1b[D", 75},
        {"\x1bOA", 72},
        {"\x1bOB", 80},
        {"\x1bOC", 77},
        {"\x1bOD", 75},
        {"\x1b[1;5A", 72},
        {"\x1b[1;2D", 75},
        {"\x1b[a", 72},
        {"\x1bOd", 75},
        // home and end: xterm, VT220, rxvt, Linux console
        {"\x1b[H", 71},
        {"\x1bOH", 71},
        {"\x1b[1~", 71},
        {"\x1b[7~", 71},
        {"\x1b[1;5H", 71},
        {"\x1b[F", 79},
        {"\x1bOF", 79},
        {"\x1b[4~", 79},
        {"\x1b[8~", 79},
        // editing keys
        {"\x1b[2~", 82},
        {"\x1b[3~", 83},
        {"\x1b[5~", 73},
        {"\x1b[6~", 81},
        {"\x1b[3;5~", 83},
        {"\x1b[5^", 73},
        {"\x1b[2$", 82},
        {"\x1b[6@", 81},
        // function keys
        {"\x1bOP", 59},
        {"\x1bOQ", 60},
        {"\x1bOR", 61},
        {"\x1bOS", 62},
        {"\x1b[1;2P", 59},
        {"\x1b[11~", 59},
        {"\x1b[12~", 60},
        {"\x1b[13~", 61},
        {"\x1b[14~", 62},
        {"\x1b[15~", 63},
        {"\x1b[17~", 64},
        {"\x1b[18~", 65},
        {"\x1b[19~", 66},
        {"\x1b[20~", 67},
        {"\x1b[21~", 68},
        {"\x1b[23~", 133},
        {"\x1b[24~", 134},
        {"\x1b[15;5~", 63},
        {"\x1b[11^", 59},
        {"\x1b[[A", 59},
        {"\x1b[[B", 60},
        {"\x1b[[C", 61},
        {"\x1b[[D", 62},
        {"\x1b[[E", 63},
        // unknown sequences: still one key each
        {"\x1b[99~", 0},
        {"\x1b[E", 0},
        {"\x1bOM", 0},
        {"\x1b[?1;2c", 0},
        {"\x1b[200~", 0},
        {"\x1b[1 q", 0},
        {"\x1bx", 0},
        {"\x1b[[Z", 0},
    };
    for (auto [bytes, scan] : cases) {
        std::vector<std::string> keys = keysOf(std::string(bytes) + "z");
        ASSERT_EQ(keys.size(), 2u) << bytes + 1;
        EXPECT_EQ(keys[0], ext(scan)) << bytes + 1;
        EXPECT_EQ(keys[1], "z") << bytes + 1;
    }
}

TEST(KeyDecoderTest, PlainBytesAreCharacters) {
    // Enter, Ctrl-S, Ctrl-Q, Backspace as sent, and UTF-8 characters of the code page.
    EXPECT_EQ(keysOf("a\r\x13\x11\x7f"),
              (std::vector<std::string>{"a", "\r", "\x13", "\x11", "\x7f"}));
    EXPECT_EQ(keysOf("ü╔"), (std::vector<std::string>{"\x81", "\xc9"}));
    // A character the code page lacks is one key; a stray byte is a key of its own.
    EXPECT_EQ(keysOf("€\xff"
                     "a"),
              (std::vector<std::string>{ext(0), "\xff", "a"}));
    EXPECT_EQ(keysOf("\xc3"
                     "a"),
              (std::vector<std::string>{"\xc3", "a"}));
}

// A terminal in a single-byte charset: each byte above 127 is what the charset makes
// it; a terminal's own sequences come before the fixed table, which stays for the rest.
TEST(KeyDecoderTest, SingleByteCharsetAndTheTerminalsOwnKeys) {
    TypedBytes typed;
    typed.fill(typedByte::itself);
    typed[0xE9] = 130;                 // é
    typed[0xA4] = typedByte::unknown;  // ¤
    KeyDecoder decoder;
    decoder.setTypedBytes(typed);
    decoder.setTerminalKeys({{"\x1bOt", 63}, {"\x1b[[Z", 134}});
    decoder.feed(
        "\xe9\xa4\x81"
        "a\x1bOt\x1b[[Z\x1bOu\x1b[24~\x1b\xe9",
        1.0);
    std::vector<std::string> keys;
    for (std::string key; !(key = decoder.next(2.0)).empty();) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"\x82", ext(0), "\x81", "a", ext(63), ext(134),
                                              ext(0), ext(134), ext(0)}));
    // The start of a terminal's sequence waits for the rest, as any sequence does.
    decoder.feed("\x1b[[", 3.0);
    EXPECT_EQ(decoder.next(3.01), "");
    decoder.feed("Z", 3.02);
    EXPECT_EQ(decoder.next(3.02), ext(134));
}

TEST(KeyDecoderTest, LoneEscAfterThePause) {
    KeyDecoder decoder;
    decoder.feed("\x1b", 10.0);
    EXPECT_EQ(decoder.next(10.0), "");
    EXPECT_EQ(decoder.next(10.029), "");
    EXPECT_FALSE(decoder.hasKey());
    ASSERT_TRUE(decoder.pauseEnds());
    EXPECT_DOUBLE_EQ(*decoder.pauseEnds(), 10.0 + KeyDecoder::escapePause);
    EXPECT_EQ(decoder.next(10.031), "\x1b");
    EXPECT_FALSE(decoder.pauseEnds());

    // Two Escs at once: the first is a key at once, the second waits its pause.
    decoder.feed("\x1b\x1b", 20.0);
    EXPECT_EQ(decoder.next(20.0), "\x1b");
    EXPECT_EQ(decoder.next(20.0), "");
    EXPECT_EQ(decoder.next(20.05), "\x1b");

    // A sequence cut short by the pause is one unknown key; what follows is new.
    decoder.feed("\x1b[1", 30.0);
    EXPECT_EQ(decoder.next(30.05), ext(0));
    decoder.feed("~", 30.06);
    EXPECT_EQ(decoder.next(30.06), "~");
}

TEST(KeyDecoderTest, SequenceSplitAcrossReads) {
    KeyDecoder decoder;
    decoder.feed("x\x1b", 5.0);
    EXPECT_EQ(decoder.next(5.0), "x");
    EXPECT_EQ(decoder.next(5.01), "");
    decoder.feed("[", 5.02);
    EXPECT_EQ(decoder.next(5.04), "");  // the pause runs from the last byte
    decoder.feed("2", 5.045);
    decoder.feed("4~", 5.05);
    EXPECT_TRUE(decoder.hasKey());
    EXPECT_EQ(decoder.next(5.5), ext(134));
    EXPECT_EQ(decoder.next(5.5), "");
    // Keys typed ahead stay in order.
    decoder.feed("\x1b[Aq\x1bOB", 6.0);
    EXPECT_EQ(decoder.next(6.0), ext(72));
    EXPECT_EQ(decoder.next(6.0), "q");
    EXPECT_EQ(decoder.next(6.0), ext(80));
}

TEST(KeyDecoderTest, OverlongSequenceIsOneKey) {
    std::string bytes = "\x1b[" + std::string(100, '1') + "~z";
    EXPECT_EQ(keysOf(bytes), (std::vector<std::string>{ext(0), "z"}));
    // The same bytes a few at a time, each read taken out at once.
    KeyDecoder decoder;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < bytes.size(); i += 7) {
        decoder.feed(bytes.substr(i, 7), 1.0 + 0.001 * static_cast<double>(i));
        for (std::string key; !(key = decoder.next(1.0)).empty();) keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{ext(0), "z"}));
}

}  // namespace
}  // namespace kel
