#include "host/posix/terminfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

std::string ext(int scan) { return extendedKey(static_cast<std::uint8_t>(scan)); }

// The descriptions of the terminals of the table, as Debian's ncurses-base has them.
TEST(TerminfoTest, WhatEachTerminalCanDo) {
    struct Case {
        const char* term;
        bool addressing, colours, bold, blink;
        const char* cursorVisible;
        const char* drawOn;
        const char* drawOff;
        const char* drawReady;
    } cases[] = {
        {"xterm-256color", true, true, true, true, "\x1b[?25h", "\x1b(0", "\x1b(B", ""},
        {"screen", true, true, true, true, "\x1b[?25h", "\x0e", "\x0f", "\x1b(B\x1b)0"},
        {"linux", true, true, true, true, "\x1b[?25h", "\x0e", "\x0f", "\x1b)0"},
        // padding such as $<5> dropped
        {"vt100", true, false, true, true, "", "\x0e", "\x0f", "\x1b(B\x1b)0"},
        {"dumb", false, false, false, false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        TerminalCaps caps = terminalCapsOf(c.term, -1);
        EXPECT_TRUE(caps.known) << c.term;
        EXPECT_EQ(caps.cursorAddressing, c.addressing) << c.term;
        EXPECT_EQ(caps.cursorAddress, "") << c.term;  // ECMA-48: the renderer's own forms
        EXPECT_EQ(caps.colours, c.colours) << c.term;
        EXPECT_EQ(caps.bold, c.bold) << c.term;
        EXPECT_EQ(caps.blink, c.blink) << c.term;
        if (c.addressing) {
            EXPECT_FALSE(caps.lastCellScrolls) << c.term;
        }
        EXPECT_EQ(caps.cursorVisible, c.cursorVisible) << c.term;
        EXPECT_EQ(caps.lineDrawingOn, c.drawOn) << c.term;
        EXPECT_EQ(caps.lineDrawingOff, c.drawOff) << c.term;
        EXPECT_EQ(caps.lineDrawingReady, c.drawReady) << c.term;
        EXPECT_EQ(caps.lineDrawingMap.empty(), c.drawOn[0] == '\0') << c.term;
    }
    // A terminal addressed its own way.
    TerminalCaps vt52 = terminalCapsOf("vt52", -1);
    EXPECT_EQ(vt52.cursorAddress, "\x1bY%p1%' '%+%c%p2%' '%+%c");
    EXPECT_EQ(vt52.clearScreen, "\x1bH\x1bJ");
    EXPECT_EQ(cursorAddressBytes(vt52.cursorAddress, 3, 4), "\x1bY\"#");
    // Unknown or absent: the defaults, as before terminfo was read.
    for (const char* term : {"no-such-terminal", "", static_cast<const char*>(nullptr)}) {
        TerminalCaps caps = terminalCapsOf(term, -1);
        EXPECT_FALSE(caps.known);
        EXPECT_TRUE(caps.cursorAddressing && caps.colours && caps.bold && caps.blink);
        EXPECT_EQ(caps.cursorVisible, "\x1b[?25h");
        EXPECT_TRUE(caps.keys.empty());
    }
    EXPECT_EQ(withoutPadding("\x1b[5m$<2>x$<5/*>"), "\x1b[5mx");
}

// The key table of a description: each key it lists, the cursor keys and Home and End
// in both cursor-key modes; the fixed table stays for the rest.
TEST(TerminfoTest, KeyTablesFromTheDescriptions) {
    struct Case {
        const char* term;
        std::vector<std::pair<std::string, int>> keys;  // bytes, then the key they give
    } cases[] = {
        {"xterm-256color",
         {{"\x1bOA", 72},
          {"\x1b[A", 72},
          {"\x1bOH", 71},
          {"\x1b[H", 71},
          {"\x1bOF", 79},
          {"\x1bOP", 59},
          {"\x1b[15~", 63},
          {"\x1b[24~", 134},
          {"\x1b[3~", 83}}},
        // the VT100's keypad keys as F5 to F10, which no fixed table has
        {"vt100",
         {{"\x1bOt", 63},
          {"\x1bOu", 64},
          {"\x1bOv", 65},
          {"\x1bOl", 66},
          {"\x1bOw", 67},
          {"\x1bOx", 68},
          {"\x1bOA", 72},
          {"\x1b[A", 72},
          {"\x1b[24~", 134}}},
        {"linux", {{"\x1b[[A", 59}, {"\x1b[[E", 63}, {"\x1b[1~", 71}, {"\x1b[4~", 79}}},
        {"screen", {{"\x1b[1~", 71}, {"\x1bOP", 59}, {"\x1b[5~", 73}}},
        {"vt52",
         {{"\x1b"
           "A",
           72},
          {"\x1b"
           "D",
           75}}},
    };
    for (const Case& c : cases) {
        TerminalCaps caps = terminalCapsOf(c.term, -1);
        for (const KeySequence& key : caps.keys) EXPECT_EQ(key.bytes[0], '\x1b') << c.term;
        KeyDecoder decoder;
        decoder.setTerminalKeys(caps.keys);
        for (const auto& [bytes, scan] : c.keys) {
            decoder.feed(bytes + "z", 1.0);
            EXPECT_EQ(decoder.next(2.0), ext(scan)) << c.term << " " << bytes.substr(1);
            EXPECT_EQ(decoder.next(2.0), "z") << c.term << " " << bytes.substr(1);
        }
    }
    // Only the keys without a character: a description's Backspace stays a character.
    for (const KeySequence& key : terminalCapsOf("vt100", -1).keys) EXPECT_NE(key.bytes, "\x08");
}

}  // namespace
}  // namespace kel
