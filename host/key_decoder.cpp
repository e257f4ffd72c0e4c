#include "host/key_decoder.h"

#include "host/cp437.h"

namespace kel {
namespace {

constexpr char esc = '\x1b';
// No key's sequence is longer; a longer one is cut off as one unknown key.
constexpr std::size_t longestSequence = 32;

// What the front of the buffer holds: an incomplete key, or a key of some length.
struct Match {
    bool complete = false;
    std::size_t length = 0;
    std::string key;
    bool cutShort = false;  // an overlong sequence, given before its end came
};

Match incomplete() { return {}; }
Match keyOf(std::size_t length, std::string key) { return {true, length, std::move(key)}; }
Match unknownKey(std::size_t length) { return keyOf(length, extendedKey(scanCode::unknown)); }
Match overlong(std::size_t length) {
    Match m = unknownKey(length);
    m.cutShort = true;
    return m;
}

bool isParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool isDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The keys that end in a letter: ESC [ A, ESC O A, with or without modifiers.
std::uint8_t letterKey(char final) {
    switch (final) {
        case 'A':
        case 'a': return scanCode::up;
        case 'B':
        case 'b': return scanCode::down;
        case 'C':
        case 'c': return scanCode::right;
        case 'D':
        case 'd': return scanCode::left;
        case 'H': return scanCode::home;
        case 'F': return scanCode::end;
        case 'P': return scanCode::f1;
        case 'Q': return scanCode::f1 + 1;
        case 'R': return scanCode::f1 + 2;
        case 'S': return scanCode::f1 + 3;
        default: return scanCode::unknown;
    }
}

// The keys of the VT220 form ESC [ n ~ (rxvt also ends them in ^, $ or @ with Ctrl and
// Shift).
std::uint8_t numberKey(int n) {
    switch (n) {
        case 1:
        case 7: return scanCode::home;
        case 2: return scanCode::insert;
        case 3: return scanCode::del;
        case 4:
        case 8: return scanCode::end;
        case 5: return scanCode::pageUp;
        case 6: return scanCode::pageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return static_cast<std::uint8_t>(scanCode::f1 + (n - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return static_cast<std::uint8_t>(scanCode::f1 + 5 + (n - 17));
        case 23: return scanCode::f11;
        case 24: return scanCode::f12;
        default: return scanCode::unknown;
    }
}

// A complete control sequence: what comes after ESC [ or ESC O, its parameters and its
// final byte.
std::uint8_t sequenceKey(std::string_view params, char final) {
    std::string_view first = params.substr(0, params.find(';'));
    std::string_view rest =
        first.size() < params.size() ? params.substr(first.size() + 1) : std::string_view{};
    if (!isDigits(first) || !isDigits(rest.substr(0, rest.find(';')))) return scanCode::unknown;
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        if (first.empty() || first.size() > 3) return scanCode::unknown;
        return numberKey(std::stoi(std::string(first)));
    }
    return letterKey(final);
}

// ESC [ or ESC O, starting at from: parameters, then a final byte.
Match controlSequence(std::string_view b, std::size_t from) {
    std::size_t i = from;
    while (i < b.size() && isParameter(static_cast<unsigned char>(b[i]))) ++i;
    std::string_view params = b.substr(from, i - from);
    if (i == b.size()) return b.size() > longestSequence ? overlong(b.size()) : incomplete();
    auto c = static_cast<unsigned char>(b[i]);
    // rxvt's Shift form ends in $, which would otherwise begin more of the sequence.
    if (c == '$' && !params.empty() && isDigits(params))
        return keyOf(i + 1, extendedKey(sequenceKey(params, '$')));
    std::size_t j = i;
    while (j < b.size() && isIntermediate(static_cast<unsigned char>(b[j]))) ++j;
    if (j == b.size()) return b.size() > longestSequence ? overlong(b.size()) : incomplete();
    c = static_cast<unsigned char>(b[j]);
    // A byte that cannot go on a sequence ends it short; that byte is the next key.
    if (!isFinal(c)) return unknownKey(j);
    if (j != i) return unknownKey(j + 1);
    return keyOf(j + 1, extendedKey(sequenceKey(params, static_cast<char>(c))));
}

// A character of a UTF-8 terminal, from from on: its code page 437 code; a character
// that the code page lacks is one unknown key. A byte that begins no valid character is
// a key of its own.
Match character(std::string_view b, std::size_t from) {
    Utf8Character c = decodeUtf8(b.substr(from));
    if (c.state == Utf8Character::State::incomplete) return incomplete();
    if (c.state == Utf8Character::State::invalid || c.length == 1)
        return keyOf(from + 1, std::string(1, b[from]));
    int code = cp437FromCodePoint(c.codePoint);
    if (code < 0) return unknownKey(from + c.length);
    return keyOf(from + c.length, std::string(1, static_cast<char>(code)));
}

// A character of a terminal in a single-byte charset.
Match byteCharacter(std::string_view b, std::size_t from, const TypedBytes& typed) {
    auto byte = static_cast<unsigned char>(b[from]);
    std::int16_t code = byte < 0x80 ? byte : typed[byte];
    if (code == typedByte::unknown) return unknownKey(from + 1);
    if (code == typedByte::itself) code = byte;
    return keyOf(from + 1, std::string(1, static_cast<char>(code)));
}

// The longest of the terminal's own sequences at the front; else incomplete while the
// bytes may still grow into one; nothing when they cannot.
std::optional<Match> terminalKey(std::string_view b, const std::vector<KeySequence>& keys) {
    const KeySequence* best = nullptr;
    bool mayGrow = false;
    for (const KeySequence& key : keys) {
        if (b.substr(0, key.bytes.size()) == key.bytes) {
            if (!best || key.bytes.size() > best->bytes.size()) best = &key;
        } else if (key.bytes.size() > b.size() && key.bytes.compare(0, b.size(), b) == 0) {
            mayGrow = true;
        }
    }
    if (best) return keyOf(best->bytes.size(), extendedKey(best->scan));
    if (mayGrow) return incomplete();
    return std::nullopt;
}

struct Keys {
    const std::vector<KeySequence>& terminal;
    const TypedBytes* typed;  // null: UTF-8
};

Match characterAt(std::string_view b, std::size_t from, const Keys& keys) {
    return keys.typed ? byteCharacter(b, from, *keys.typed) : character(b, from);
}

Match matchFront(std::string_view b, const Keys& keys) {
    if (b[0] != esc) return characterAt(b, 0, keys);
    if (auto key = terminalKey(b, keys.terminal)) return *key;
    if (b.size() == 1) return incomplete();
    if (b[1] == esc) return keyOf(1, std::string(1, esc));
    if (b[1] == '[') {
        if (b.size() == 2) return incomplete();
        if (b[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
            if (b.size() == 3) return incomplete();
            char c = b[3];
            if (c >= 'A' && c <= 'E')
                return keyOf(4, extendedKey(static_cast<std::uint8_t>(scanCode::f1 + (c - 'A'))));
            return isFinal(static_cast<unsigned char>(c)) ? unknownKey(4) : unknownKey(3);
        }
        return controlSequence(b, 2);
    }
    if (b[1] == 'O') {
        if (b.size() == 2) return incomplete();
        return controlSequence(b, 2);
    }
    // Esc and another key at once (how terminals send Alt): one key.
    Match after = characterAt(b, 1, keys);
    if (!after.complete) return incomplete();
    return unknownKey(after.length);
}

}  // namespace

std::string extendedKey(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

void KeyDecoder::feed(std::string_view bytes, double now) {
    if (bytes.empty()) return;
    if (now - lastByte_ >= escapePause) skipping_ = false;
    buffer_.append(bytes);
    lastByte_ = now;
    if (skipping_) skipRestOfLongSequence();
}

// A sequence too long for any key was given as one key already; what is left of it
// up to its final byte goes too.
void KeyDecoder::skipRestOfLongSequence() {
    std::size_t i = 0;
    while (i < buffer_.size() && (isParameter(static_cast<unsigned char>(buffer_[i])) ||
                                  isIntermediate(static_cast<unsigned char>(buffer_[i]))))
        ++i;
    if (i < buffer_.size()) {
        skipping_ = false;
        if (isFinal(static_cast<unsigned char>(buffer_[i]))) ++i;
    }
    buffer_.erase(0, i);
}

void KeyDecoder::setTerminalKeys(std::vector<KeySequence> keys) { terminalKeys_ = std::move(keys); }

void KeyDecoder::setTypedBytes(const TypedBytes& bytes) { typedBytes_ = bytes; }

bool KeyDecoder::hasKey() const {
    return !buffer_.empty() &&
           matchFront(buffer_, {terminalKeys_, typedBytes_ ? &*typedBytes_ : nullptr}).complete;
}

std::optional<double> KeyDecoder::pauseEnds() const {
    if (buffer_.empty()) return std::nullopt;
    return lastByte_ + escapePause;
}

std::string KeyDecoder::next(double now) {
    if (buffer_.empty()) return {};
    Match m = matchFront(buffer_, {terminalKeys_, typedBytes_ ? &*typedBytes_ : nullptr});
    if (!m.complete) {
        if (now - lastByte_ < escapePause) return {};
        if (buffer_[0] != esc)  // a character cut short: its first byte on its own
            m = keyOf(1, buffer_.substr(0, 1));
        else if (buffer_.size() == 1)
            m = keyOf(1, std::string(1, esc));
        else
            m = unknownKey(buffer_.size());
    }
    // Cut off before its final byte: the rest, once it comes, belongs to this key.
    if (m.cutShort) skipping_ = true;
    buffer_.erase(0, m.length);
    return m.key;
}

}  // namespace kel
