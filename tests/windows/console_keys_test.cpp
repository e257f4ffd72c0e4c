/*
 * Feeds hand-made console key events to ConsoleKeys and compares the key strings that come out. A
 * character in code page 437 comes out as its one byte, and other keys as the string extendedKey
 * gives for a code. Some characters are spread over several events, so one decoder has to see the
 * whole sequence in order.
 */
#include "host/windows/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_decoder.h"

namespace kel {
namespace {

std::string ext(int scan) { return extendedKey(static_cast<std::uint8_t>(scan)); }

// One decoder takes all the events, because the Alt and surrogate tests depend on what it keeps
// between them; each call starts with a fresh one, so cases cannot affect each other.
std::vector<std::string> keysOf(const std::vector<ConsoleKeyEvent>& events) {
    ConsoleKeys decoder;
    std::deque<std::string> keys;
    for (const ConsoleKeyEvent& event : events) decoder.add(event, keys);
    return {keys.begin(), keys.end()};
}

// The last value is the repeat count; the held-key case passes 3 instead and expects three keys.
ConsoleKeyEvent down(std::uint16_t virtualKey, std::uint16_t scan, char16_t ch = 0) {
    return {true, virtualKey, scan, ch, 1};
}
ConsoleKeyEvent up(std::uint16_t virtualKey, std::uint16_t scan, char16_t ch = 0) {
    return {false, virtualKey, scan, ch, 1};
}

TEST(ConsoleKeys, EachKeyPressIsOneKey) {
    struct Case {
        const char* label;
        ConsoleKeyEvent event;
        std::vector<std::string> keys;
    };
    // The expected code is not always the scan code: F11 has scan 87 but gives 133. With scan 0
    // the virtual key decides, so 0x24 gives 71.
    const Case cases[] = {
        {"letter", down('A', 30, u'a'), {"a"}},
        {"Enter", down(0x0D, 28, u'\r'), {"\r"}},
        {"Ctrl-S", down('S', 31, u'\x13'), {"\x13"}},
        {"Esc with its character", down(0x1B, 1, u'\x1b'), {"\x1b"}},
        {"Esc without (Wine)", down(0x1B, 1), {"\x1b"}},
        {"code page 437 letter", down(0xDE, 40, u'\u00e9'), {"\x82"}},
        {"box drawing", down(0, 0, u'\u2550'), {"\xcd"}},
        {"a character the code page lacks", down(0, 0, u'\u20ac'), {ext(0)}},
        {"F1", down(0x70, 59), {ext(59)}},
        {"F10", down(0x79, 68), {ext(68)}},
        {"F11", down(0x7A, 87), {ext(133)}},
        {"F12", down(0x7B, 88), {ext(134)}},
        {"Up", down(0x26, 72), {ext(72)}},
        {"Left on the cursor pad", down(0x25, 75), {ext(75)}},
        {"Delete", down(0x2E, 83), {ext(83)}},
        {"Home by its virtual key only", down(0x24, 0), {ext(71)}},
        {"F5 by its virtual key only", down(0x74, 0), {ext(63)}},
        {"a key the table does not know (Wine's Home)", down(0, 0), {ext(0)}},
        {"Shift alone", down(0x10, 42), {}},
        {"Caps Lock", down(0x14, 58), {}},
        {"a release", up('A', 30, u'a'), {}},
        {"a held key repeating",
         ConsoleKeyEvent{true, 0x28, 80, 0, 3},
         {ext(80), ext(80), ext(80)}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysOf({c.event}), c.keys) << c.label;
}

TEST(ConsoleKeys, PressAndReleaseOfOneKeyGiveOneKey) {
    EXPECT_EQ(keysOf({down(0x70, 59), up(0x70, 59), down('X', 45, u'x'), up('X', 45, u'x')}),
              (std::vector<std::string>{ext(59), "x"}));
}

TEST(ConsoleKeys, AltOnTheKeypadGivesItsCharacterWithTheReleaseOfAlt) {
    auto withAlt = [](ConsoleKeyEvent event) {
        event.altHeld = true;
        return event;
    };
    // Alt and 1, 3, 0 on the keypad (Num Lock on, then off for the 0); the cursor pad's
    // Down with Alt is still Down.
    ConsoleKeyEvent padDown = withAlt(down(0x28, 80));
    // The keypad's 2 without Num Lock has the same virtual key and scan code as this Down; the
    // flag marks the cursor pad, so the key is not taken for a digit.
    padDown.enhanced = true;
    EXPECT_EQ(keysOf({down(0x12, 56), withAlt(down(0x61, 79)), withAlt(up(0x61, 79)),
                      withAlt(down(0x63, 81)), withAlt(down(0x2D, 82)), up(0x12, 56, u'\u00e9'),
                      padDown}),
              (std::vector<std::string>{"\x82", ext(80)}));
}

// The first half of the surrogate pair gives no key yet; the second completes it, so one ext(0)
// comes out and not two.
TEST(ConsoleKeys, CharacterBeyondTheBasicPlaneIsOneKey) {
    // U+1F600 in two events; code page 437 has no such character.
    EXPECT_EQ(keysOf({down(0, 0, u'\xd83d'), down(0, 0, u'\xde00'), up(0, 0, u'\xde00')}),
              std::vector<std::string>{ext(0)});
}

}  // namespace
}  // namespace kel
