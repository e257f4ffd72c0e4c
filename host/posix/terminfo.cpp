#include "host/posix/terminfo.h"

#include <cstdint>
#include <utility>

// Last: it defines a macro for every capability's long name (lines, columns, ...).
#include <term.h>

namespace kel {
namespace {

constexpr char esc = '\x1b';

// The capability's string; empty when the description has none.
std::string stringCap(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return withoutPadding(value);
}

bool flagCap(const char* name) { return tigetflag(name) > 0; }

// The keys of the PC keyboard that a description names.
struct KeyCap {
    const char* name;
    std::uint8_t scan;
    bool cursorMode;  // sent in the other form too when the cursor keys are switched
};
constexpr KeyCap keyCaps[] = {
    {"kcuu1", scanCode::up, true},      {"kcud1", scanCode::down, true},
    {"kcub1", scanCode::left, true},    {"kcuf1", scanCode::right, true},
    {"khome", scanCode::home, true},    {"kend", scanCode::end, true},
    {"kpp", scanCode::pageUp, false},   {"knp", scanCode::pageDown, false},
    {"kich1", scanCode::insert, false}, {"kdch1", scanCode::del, false},
    {"kf1", scanCode::f1, false},       {"kf2", scanCode::f1 + 1, false},
    {"kf3", scanCode::f1 + 2, false},   {"kf4", scanCode::f1 + 3, false},
    {"kf5", scanCode::f1 + 4, false},   {"kf6", scanCode::f1 + 5, false},
    {"kf7", scanCode::f1 + 6, false},   {"kf8", scanCode::f1 + 7, false},
    {"kf9", scanCode::f1 + 8, false},   {"kf10", scanCode::f1 + 9, false},
    {"kf11", scanCode::f11, false},     {"kf12", scanCode::f12, false},
};

void addKey(std::vector<KeySequence>& keys, std::string bytes, std::uint8_t scan) {
    for (const KeySequence& key : keys)
        if (key.bytes == bytes) return;  // the first name of a sequence wins
    keys.push_back({std::move(bytes), scan});
}

// Only sequences that begin with Esc: a key that sends a plain character stays that
// character.
std::vector<KeySequence> keysOfDescription() {
    std::vector<KeySequence> keys;
    for (const KeyCap& cap : keyCaps) {
        std::string bytes = stringCap(cap.name);
        if (bytes.size() < 2 || bytes[0] != esc) continue;
        addKey(keys, bytes, cap.scan);
        // ESC O x in the application mode is ESC [ x in the normal one, and back.
        if (cap.cursorMode && bytes.size() == 3 && (bytes[1] == 'O' || bytes[1] == '[')) {
            bytes[1] = bytes[1] == 'O' ? '[' : 'O';
            addKey(keys, bytes, cap.scan);
        }
    }
    return keys;
}

TerminalCaps capsOfDescription() {
    TerminalCaps caps;
    caps.known = true;
    std::string cup = stringCap("cup");
    caps.cursorAddressing = !cup.empty();
    if (cup != "\x1b[%i%p1%d;%p2%dH") {
        caps.cursorAddress = cup;
        caps.addressCursor = cursorAddressBytes;
        caps.clearScreen = stringCap("clear");
        if (caps.clearScreen.empty()) caps.cursorAddressing = false;
    }
    // Attributes only in the SGR forms the renderer sends.
    int colours = tigetnum("colors");
    caps.colours = colours >= 8 && stringCap("setaf").rfind("\x1b[", 0) == 0 &&
                   stringCap("setab").rfind("\x1b[", 0) == 0;
    caps.brightColours = colours >= 16;
    caps.bold = stringCap("bold") == "\x1b[1m";
    caps.blink = stringCap("blink") == "\x1b[5m";
    caps.lastCellScrolls = flagCap("am") && !flagCap("xenl");
    std::string visible = stringCap("cnorm");
    caps.cursorVisible = visible.find("\x1b[?25h") != std::string::npos ? "\x1b[?25h" : visible;
    caps.lineDrawingMap = stringCap("acsc");
    caps.lineDrawingOn = stringCap("smacs");
    caps.lineDrawingOff = stringCap("rmacs");
    caps.lineDrawingReady = stringCap("enacs");
    if (caps.lineDrawingOn.empty() || caps.lineDrawingOff.empty()) caps.lineDrawingMap.clear();
    caps.keys = keysOfDescription();
    return caps;
}

}  // namespace

std::string withoutPadding(const std::string& capability) {
    std::string out;
    for (std::size_t i = 0; i < capability.size(); ++i) {
        if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
            std::size_t end = capability.find('>', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        out += capability[i];
    }
    return out;
}

TerminalCaps terminalCapsOf(const char* term, int fd) {
    if (term == nullptr || *term == '\0') return {};
    int status = 0;
    if (setupterm(term, fd, &status) != 0) return {};  // ERR, or an unknown type
    TerminalCaps caps = capsOfDescription();
    del_curterm(set_curterm(nullptr));
    return caps;
}

std::string cursorAddressBytes(const std::string& cursorAddress, int row, int column) {
    const char* bytes = tiparm(cursorAddress.c_str(), row - 1, column - 1);
    return bytes ? std::string(bytes) : std::string();
}

}  // namespace kel
