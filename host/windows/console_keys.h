// Console key events into keys as the PC keyboard gave them: a character in code page
// 437, or code 0 and the PC's scan code for the function, cursor and editing keys. It
// takes the fields of a key event as plain values and knows nothing of the console.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace kel {

struct ConsoleKeyEvent {
    bool down = true;
    std::uint16_t virtualKey = 0;
    std::uint16_t scanCode = 0;  // the keyboard's own (set 1) code, as the console gives it
    char16_t character = 0;      // UTF-16; 0 for a key without one
    std::uint16_t repeatCount = 1;
    bool altHeld = false;   // either Alt key is down
    bool enhanced = false;  // a key of the cursor pad, not of the numeric keypad
};

class ConsoleKeys {
public:
    // Adds the keys of one event (none for a release, a modifier or a lock key; the
    // repeat count's number of keys otherwise).
    void add(const ConsoleKeyEvent& event, std::deque<std::string>& keys);

private:
    char16_t highSurrogate_ = 0;  // the first half of a character beyond U+FFFF
};

}  // namespace kel
