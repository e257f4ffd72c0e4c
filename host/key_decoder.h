// Bytes from the terminal into keys as the PC keyboard gave them: a character, or code
// 0 and a scan code for the function, cursor and editing keys. It knows nothing of file
// descriptors: it is fed bytes with the time they were read and asked for keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

namespace scanCode {
constexpr std::uint8_t f1 = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t f11 = 133;
constexpr std::uint8_t f12 = 134;
constexpr std::uint8_t home = 71;
constexpr std::uint8_t up = 72;
constexpr std::uint8_t pageUp = 73;
constexpr std::uint8_t left = 75;
constexpr std::uint8_t right = 77;
constexpr std::uint8_t end = 79;
constexpr std::uint8_t down = 80;
constexpr std::uint8_t pageDown = 81;
constexpr std::uint8_t insert = 82;
constexpr std::uint8_t del = 83;
constexpr std::uint8_t unknown = 0;  // a sequence the table does not know
}  // namespace scanCode

// The two-character key of a key without a character.
std::string extendedKey(std::uint8_t scan);

// A key sequence that a terminal's description lists, and the PC scan code of its key.
struct KeySequence {
    std::string bytes;
    std::uint8_t scan;
};

// Each byte of a single-byte charset as a typed character: its code page 437 code, or
// one of these.
namespace typedByte {
constexpr std::int16_t itself = -1;   // the charset has no such character: the byte
constexpr std::int16_t unknown = -2;  // a character code page 437 lacks: one unknown key
}  // namespace typedByte
using TypedBytes = std::array<std::int16_t, 256>;

class KeyDecoder {
public:
    // How long an Esc waits for the rest of a sequence before it counts on its own.
    static constexpr double escapePause = 0.030;

    // The terminal's own sequences, matched before the fixed table.
    void setTerminalKeys(std::vector<KeySequence> keys);
    // Typed characters in a single-byte charset instead of UTF-8.
    void setTypedBytes(const TypedBytes& bytes);

    void feed(std::string_view bytes, double now);
    // The next key, taken out of the buffer; the empty text when no key is complete. An
    // Esc with nothing after it for the pause is character 27; the start of a sequence
    // that stops short for the pause is one unknown key.
    std::string next(double now);
    // Whether a key is complete (next would give one without waiting).
    bool hasKey() const;
    // When held bytes that may start a sequence are decided by the pause; nothing when
    // no bytes are held.
    std::optional<double> pauseEnds() const;

private:
    void skipRestOfLongSequence();

    std::vector<KeySequence> terminalKeys_;
    std::optional<TypedBytes> typedBytes_;  // none: UTF-8
    std::string buffer_;
    double lastByte_ = 0;
    bool skipping_ = false;  // the rest of an overlong sequence is still to come
};

}  // namespace kel
