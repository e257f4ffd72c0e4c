#include "host/windows/console_keys.h"

#include "host/cp437.h"
#include "host/key_decoder.h"

namespace kel {
namespace {

// The Windows virtual-key codes that the table needs.
namespace vk {
constexpr std::uint16_t shift = 0x10, control = 0x11, menu = 0x12, pause = 0x13;
constexpr std::uint16_t capital = 0x14, escape = 0x1B;
constexpr std::uint16_t pageUp = 0x21, pageDown = 0x22, end = 0x23, home = 0x24;
constexpr std::uint16_t left = 0x25, up = 0x26, right = 0x27, down = 0x28;
constexpr std::uint16_t insert = 0x2D, del = 0x2E;
constexpr std::uint16_t leftWin = 0x5B, rightWin = 0x5C, apps = 0x5D;
constexpr std::uint16_t f1 = 0x70, f10 = 0x79, f11 = 0x7A, f12 = 0x7B;
constexpr std::uint16_t numLock = 0x90, scroll = 0x91;
constexpr std::uint16_t leftShift = 0xA0, rightMenu = 0xA5;
}  // namespace vk

bool isModifierOrLock(std::uint16_t key) {
    switch (key) {
        case vk::shift:
        case vk::control:
        case vk::menu:
        case vk::capital:
        case vk::pause:
        case vk::leftWin:
        case vk::rightWin:
        case vk::apps:
        case vk::numLock:
        case vk::scroll: return true;
        default: return key >= vk::leftShift && key <= vk::rightMenu;
    }
}

// The PC scan code of a key without a character: from the console's scan code where it
// is one the PC gives as it is, else from the virtual key; unknown for any other key.
std::uint8_t pcScanCode(std::uint16_t virtualKey, std::uint16_t scan) {
    switch (scan) {
        case 59:
        case 60:
        case 61:
        case 62:
        case 63:
        case 64:
        case 65:
        case 66:
        case 67:
        case 68:
        case 71:
        case 72:
        case 73:
        case 75:
        case 77:
        case 79:
        case 80:
        case 81:
        case 82:
        case 83: return static_cast<std::uint8_t>(scan);
        case 87: return scanCode::f11;
        case 88: return scanCode::f12;
        default: break;
    }
    if (virtualKey >= vk::f1 && virtualKey <= vk::f10)
        return static_cast<std::uint8_t>(scanCode::f1 + (virtualKey - vk::f1));
    switch (virtualKey) {
        case vk::f11: return scanCode::f11;
        case vk::f12: return scanCode::f12;
        case vk::home: return scanCode::home;
        case vk::up: return scanCode::up;
        case vk::pageUp: return scanCode::pageUp;
        case vk::left: return scanCode::left;
        case vk::right: return scanCode::right;
        case vk::end: return scanCode::end;
        case vk::down: return scanCode::down;
        case vk::pageDown: return scanCode::pageDown;
        case vk::insert: return scanCode::insert;
        case vk::del: return scanCode::del;
        default: return scanCode::unknown;
    }
}

// A character in code page 437; one the code page lacks is one unknown key.
std::string characterKey(char32_t codePoint) {
    if (codePoint < 0x80) return std::string(1, static_cast<char>(codePoint));
    int code = cp437FromCodePoint(codePoint);
    if (code < 0) return extendedKey(scanCode::unknown);
    return std::string(1, static_cast<char>(code));
}

// A key of the numeric keypad, with Num Lock on or off: with Alt held, its digits
// compose a character that comes with the release of Alt.
bool isKeypadDigit(const ConsoleKeyEvent& event) {
    if (event.virtualKey >= 0x60 && event.virtualKey <= 0x69) return true;  // VK_NUMPAD0-9
    if (event.enhanced) return false;
    switch (event.scanCode) {
        case 71:
        case 72:
        case 73:
        case 75:
        case 76:
        case 77:
        case 79:
        case 80:
        case 81:
        case 82: return true;
        default: return false;
    }
}

}  // namespace

void ConsoleKeys::add(const ConsoleKeyEvent& event, std::deque<std::string>& keys) {
    char16_t ch = event.character;
    // A release gives nothing, but for a character composed with Alt and the keypad,
    // which comes with the release of Alt.
    if (!event.down && !(event.virtualKey == vk::menu && ch != 0)) return;
    std::string key;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        highSurrogate_ = ch;  // the event of the second half gives the character
        return;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        char32_t codePoint = 0x10000 + ((char32_t{highSurrogate_} - 0xD800) << 10) + (ch - 0xDC00);
        key = highSurrogate_ ? characterKey(codePoint) : extendedKey(scanCode::unknown);
    } else if (ch != 0) {
        key = characterKey(ch);
    } else if (isModifierOrLock(event.virtualKey) || (event.altHeld && isKeypadDigit(event))) {
        return;
    } else if (event.virtualKey == vk::escape) {
        key = std::string(1, '\x1b');  // some consoles give Esc without its character
    } else {
        key = extendedKey(pcScanCode(event.virtualKey, event.scanCode));
    }
    highSurrogate_ = 0;
    for (int i = 0; i < (event.repeatCount ? event.repeatCount : 1); ++i) keys.push_back(key);
}

}  // namespace kel
