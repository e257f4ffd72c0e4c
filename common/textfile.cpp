#include "common/textfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "common/channel.h"
#include "common/console.h"
#include "common/line_splitter.h"

namespace kel {


namespace {

// The name as the file system tells files apart: no drive, one kind of separator,
// letters in one case.
Text foldedName(const Text& name) {
    Text folded;
    std::size_t start = 0;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        start = 2;
    for (std::size_t i = start; i < name.size(); ++i) {
        char c = name[i];
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        folded += c;
    }
    return folded;
}

bool validName(const Text& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20) return false;
        switch (c) {
            case '*': case '?': case '"': case '+': case ',': case ';': case '<':
            case '=': case '>': case '[': case ']': case '|':
                return false;
            case ':':
                if (!(i == 1 && std::isalpha(static_cast<unsigned char>(name[0])))) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

Channel* openChannel(int channel, const Where& where) {
    if (channel < 1 || channel > 255) raiseFailure(badFileNameOrNumber, where);
    Channel* open = runtime().channels[static_cast<std::size_t>(channel)].get();
    if (!open) raiseFailure(badFileNameOrNumber, where);
    return open;
}

Channel& readChannel(int channel, int wrongModeFailure, const Where& where) {
    Channel* open = openChannel(channel, where);
    if (open->mode != OpenMode::read) raiseFailure(wrongModeFailure, where);
    return *open;
}

// Reads the next block into the buffer; false when the file has ended.
[[gnu::noinline]] bool readBlock(Channel& channel, const Where& where) {
    std::size_t got = 0;
    if (int failure = host().readFile(channel.handle, channel.buffer.data(), channel.buffer.size(), got))
        raiseFailure(failure, where);
    channel.count = got;
    channel.position = 0;
    if (got == 0) channel.moreData = false;
    return got > 0;
}

// Whether an unread byte stands in the buffer, reading the next block when it is used
// up; false when the file has ended.
inline bool fillBuffer(Channel& channel, const Where& where) {
    if (!channel.moreData) return false;
    if (channel.position < channel.count) return true;
    return readBlock(channel, where);
}

// The next byte of a read channel, or -1 when the file has ended.
inline int takeByte(Channel& channel, const Where& where) {
    if (!fillBuffer(channel, where)) return -1;
    unsigned char byte = static_cast<unsigned char>(channel.buffer[channel.position++]);
    if (byte == endOfFileMark) {
        channel.moreData = false;
        return -1;
    }
    return byte;
}

// Gives back the byte just taken; the next takeByte delivers it again.
void giveBack(Channel& channel) { --channel.position; }

void appendByte(Text& text, int byte, const Where& where) {
    if (text.size() >= textLimit) raiseFailure(illegalFunctionCall, where);
    text += static_cast<char>(byte);
}

// Sends a write channel's waiting bytes to its file.
void flushChannel(int number, Channel& channel, const Where& where) {
    if (channel.position == 0) return;
    int failure = host().writeFile(channel.handle, channel.buffer.data(), channel.position);
    channel.position = 0;
    if (failure) {
        // The file is dropped: nothing half-written appears under its name.
        host().discardFile(channel.handle);
        runtime().channels[static_cast<std::size_t>(number)].reset();
        raiseFailure(failure, where);
    }
}

void closeChannel(int number, bool publish, const Where& where) {
    auto& slot = runtime().channels[static_cast<std::size_t>(number)];
    if (!slot) return;
    Channel& channel = *slot;
    if (channel.mode == OpenMode::write && publish) {
        flushChannel(number, channel, where);
        if (!slot) return;
        int failure = host().closeFile(channel.handle);
        slot.reset();
        if (failure) raiseFailure(failure, where);
        return;
    }
    if (channel.mode == OpenMode::write)
        host().discardFile(channel.handle);
    else
        host().closeFile(channel.handle);
    slot.reset();
}

// Writes a report's text as the PC's standard output did: one character at a time, a
// line end wrapping after column 80.
void reportText(const Text& text) {
    for (char c : text) printText(Text(1, c));
}

void reportLine(const Text& line, Host& h) {
    if (h.outputIsTerminal()) {
        printLine("");
        reportText(line);
        printLine("");
    } else {
        h.writeOutput("\n" + line + "\n");
    }
}

Text reportLineFor(const char* message, std::uint32_t address) {
    static const char digits[] = "0123456789ABCDEF";
    Text module = runtime().moduleName;
    module.resize(8, ' ');
    Text place;
    for (int shift = 28; shift >= 0; shift -= 4) {
        place += digits[(address >> shift) & 15];
        if (shift == 16) place += ':';
    }
    return Text(message) + " in " + "line " + "No line number in " + "module " + module +
           " at address " + place;
}

void discardTypedKeys(Host& h) {
    while (!h.pollKey().key.empty()) {
    }
}

// "Hit any key to return to system": a short pause, typed keys discarded, one key
// waited for and not shown, further keys discarded, a line end.
void reportKeyWait(Host& h) {
    if (!h.inputIsTerminal() || !h.outputIsTerminal()) return;
    printLine("");
    printText("Hit any key to return to system");
    h.sleepUntil(h.monotonicSeconds() + 0.2);
    discardTypedKeys(h);
    for (;;) {
        KeyPoll poll = h.pollKey();
        if (!poll.key.empty() || poll.inputExhausted) break;
        h.waitForInput(std::numeric_limits<double>::infinity());
    }
    discardTypedKeys(h);
    printLine("");
}

[[noreturn]] void endWithReport(const char* message, std::uint32_t address, bool publish,
                                int exitCode) {
    Host& h = host();
    reportLine(reportLineFor(message, address), h);
    endAllChannels(publish);
    silenceTones();
    reportKeyWait(h);
    throw ProgramEnd{exitCode};
}

bool isDigitIn(int c, int base) {
    if (base == 16) return std::isxdigit(c) != 0;
    if (base == 8) return c >= '0' && c <= '7';
    return c >= '0' && c <= '9';
}

int digitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::toupper(c) - 'A' + 10;
}

bool isInnerSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void endAllChannels(bool publish) {
    Where here = Where::current();
    for (int number = 1; number <= 255; ++number) {
        if (!runtime().channels[static_cast<std::size_t>(number)]) continue;
        closeChannel(number, publish, here);
    }
}

void openFile(const Text& name, int channel, OpenMode mode, const Where& where) {
    if (channel < 1 || channel > 255 || name.empty()) raiseFailure(badFileNameOrNumber, where);
    if (!validName(name)) raiseFailure(badFileName, where);
    Runtime& rt = runtime();
    if (rt.channels[static_cast<std::size_t>(channel)]) raiseFailure(fileAlreadyOpen, where);
    Text folded = foldedName(name);
    for (const auto& other : rt.channels) {
        if (other && other->name == folded &&
            (mode == OpenMode::write || other->mode == OpenMode::write)) {
            raiseFailure(fileAlreadyOpen, where);
        }
    }
    int handle = -1;
    if (int failure = host().openFile(name, mode, handle)) raiseFailure(failure, where);
    auto open = std::make_unique<Channel>();
    open->mode = mode;
    open->handle = handle;
    open->name = folded;
    open->buffer.resize(std::max<std::size_t>(1, host().blockSize()));
    rt.channels[static_cast<std::size_t>(channel)] = std::move(open);
}

void closeFile(int channel, const Where& where) {
    if (channel < 1 || channel > 255) raiseFailure(badFileNameOrNumber, where);
    closeChannel(channel, true, where);
}

void closeAllFiles(const Where& where) {
    for (int number = 1; number <= 255; ++number) closeChannel(number, true, where);
}

Text readField(int number, const Where& where) {
    Channel& channel = readChannel(number, inputPastEndOfFile, where);
    int c;
    do {
        c = takeByte(channel, where);
    } while (c == ' ');
    if (c < 0) raiseFailure(inputPastEndOfFile, where);

    Text field;
    if (c == '"') {
        for (;;) {
            c = takeByte(channel, where);
            if (c < 0 || c == '"') break;
            if (c != 0) appendByte(field, c, where);
        }
        if (c == '"') {
            do {
                c = takeByte(channel, where);
            } while (c == ' ');
            if (c == '\r') {
                int next = takeByte(channel, where);
                if (next >= 0 && next != '\n') giveBack(channel);
            } else if (c >= 0 && c != ',') {
                giveBack(channel);
            }
        }
        // Everything inside the quotes is kept, blanks at either end included.
        return field;
    }

    // Unquoted: up to a comma or a carriage return.
    for (;;) {
        if (c < 0 || c == ',') break;
        if (c == '\r') {
            int next = takeByte(channel, where);
            if (next >= 0 && next != '\n') giveBack(channel);
            break;
        }
        if (c == '\n') {
            // A line feed is dropped, and a carriage return right after it too.
            int next = takeByte(channel, where);
            if (next >= 0 && next != '\r') giveBack(channel);
        } else if (c != 0) {
            appendByte(field, c, where);
        }
        c = takeByte(channel, where);
    }
    std::size_t first = field.find_first_not_of(" \t\n");
    field.erase(0, first == Text::npos ? field.size() : first);
    if (!field.empty() && field[0] == '"') {
        std::size_t close = field.find('"', 1);
        return field.substr(1, close == Text::npos ? Text::npos : close - 1);
    }
    std::size_t last = field.find_last_not_of(' ');
    field.erase(last == Text::npos ? 0 : last + 1);
    return field;
}

void readLine(int number, Text& line, const Where& where) {
    Channel& channel = readChannel(number, inputPastEndOfFile, where);
    if (takeByte(channel, where) < 0) raiseFailure(inputPastEndOfFile, where);
    giveBack(channel);
    line.clear();
    LineSplit state;
    while (fillBuffer(channel, where)) {
        const char* buffer = channel.buffer.data();
        LineScan scan = splitLine(buffer + channel.position, buffer + channel.count, state, line, textLimit);
        channel.position = static_cast<std::size_t>(scan.next - buffer);
        if (scan.stop == LineStop::moreBytes) continue;
        if (scan.stop == LineStop::tooLong) raiseFailure(illegalFunctionCall, where);
        if (scan.stop == LineStop::fileMark) channel.moreData = false;
        break;
    }
}

Text readLine(int number, const Where& where) {
    Text line;
    readLine(number, line, where);
    return line;
}

bool atEnd(int number, const Where& where) {
    Channel& channel = readChannel(number, badFileMode, where);
    if (!channel.moreData) return true;
    if (channel.position < channel.count &&
        static_cast<unsigned char>(channel.buffer[channel.position]) != endOfFileMark)
        return false;
    if (takeByte(channel, where) < 0) return true;
    giveBack(channel);
    return false;
}

std::int32_t fileLength(int number, const Where& where) {
    Channel* channel = openChannel(number, where);
    if (channel->mode == OpenMode::write) {
        flushChannel(number, *channel, where);
        channel = openChannel(number, where);
    }
    std::int64_t size = 0;
    if (int failure = host().fileSize(channel->handle, size)) raiseFailure(failure, where);
    return static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX));
}

void writeLine(int number, const Text& text, const Where& where) {
    Channel* channel = openChannel(number, where);
    if (channel->mode != OpenMode::write) raiseFailure(badFileMode, where);
    auto put = [&](const char* bytes, std::size_t count) {
        while (count > 0) {
            std::size_t room = channel->buffer.size() - channel->position;
            std::size_t take = std::min(room, count);
            std::copy(bytes, bytes + take, channel->buffer.begin() + static_cast<long>(channel->position));
            channel->position += take;
            bytes += take;
            count -= take;
            if (channel->position == channel->buffer.size()) flushChannel(number, *channel, where);
        }
    };
    if (channel->buffer.size() - channel->position > text.size() + 2) {
        // The usual case: the line and its end fit the block with room to spare.
        char* to = channel->buffer.data() + channel->position;
        std::memcpy(to, text.data(), text.size());
        std::memcpy(to + text.size(), "\r\n", 2);
        channel->position += text.size() + 2;
        return;
    }
    put(text.data(), text.size());
    put("\r\n", 2);
}

Text commandTail() {
    Text tail;
    const auto& arguments = runtime().arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) tail += ' ';
        tail += arguments[i];
    }
    std::size_t end = tail.find_first_of(Text("\r\0", 2));
    if (end != Text::npos) tail.erase(end);
    std::size_t first = tail.find_first_not_of(' ');
    tail.erase(0, first == Text::npos ? tail.size() : first);
    for (char& c : tail) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return tail;
}

double numberValue(const Text& text, const Where& where) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto at = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(text[k]) : -1; };
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;

    // The type marks after a number: "!" and "#" fit any number; "%" and "&" fit one
    // whose rounded value lies in the range of their integer kind.
    auto typeMark = [&](double value) {
        int mark = at(i);
        if (mark == '%' || mark == '&') {
            double limit = mark == '%' ? 32768.0 : 2147483648.0;
            double rounded = std::nearbyint(value);
            if (!(rounded >= -limit && rounded <= limit - 1)) raiseFailure(typeMismatch, where);
        }
        return value;
    };

    if (at(i) == '&') {
        int base = 8;
        ++i;
        if (at(i) == 'H' || at(i) == 'h') {
            base = 16;
            ++i;
        } else if (at(i) == 'O' || at(i) == 'o') {
            ++i;
        }
        double value = 0;
        while (i < n && isDigitIn(at(i), base)) value = value * base + digitValue(at(i++));
        return typeMark(value);
    }

    auto skipSpace = [&] {
        while (i < n && isInnerSpace(at(i))) ++i;
    };
    Text number;
    if (at(i) == '+' || at(i) == '-') {
        if (at(i) == '-') number += '-';
        ++i;
        skipSpace();
    }
    bool digits = false;
    while (true) {
        skipSpace();
        if (!std::isdigit(at(i))) break;
        number += static_cast<char>(at(i++));
        digits = true;
    }
    skipSpace();
    if (at(i) == '.') {
        number += '.';
        ++i;
        while (true) {
            skipSpace();
            if (!std::isdigit(at(i))) break;
            number += static_cast<char>(at(i++));
            digits = true;
        }
    }
    if (!digits) return 0;
    skipSpace();
    int e = at(i);
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
        ++i;
        skipSpace();
        Text exponent;
        if (at(i) == '+' || at(i) == '-') {
            if (at(i) == '-') exponent += '-';
            ++i;
        }
        bool exponentDigits = false;
        while (true) {
            skipSpace();
            if (!std::isdigit(at(i))) break;
            // Leading zeros say nothing; beyond six more digits the value is already
            // zero or infinite.
            bool leadingZero = at(i) == '0' && exponent.find_first_not_of('-') == Text::npos;
            if (!leadingZero && exponent.size() < 7) exponent += static_cast<char>(at(i));
            ++i;
            exponentDigits = true;
        }
        if (exponentDigits) number += "e" + exponent;
    }
    skipSpace();
    double value = std::strtod(number.c_str(), nullptr);
    return typeMark(value);
}

std::int16_t toInteger(double value, const Where& where) {
    double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) raiseFailure(overflow, where);
    return static_cast<std::int16_t>(rounded);
}

Text numberText(std::int64_t value) {
    // A number that is not negative takes a blank where the sign would stand.
    Text text = value < 0 ? Text() : Text(" ");
    text += std::to_string(value);
    return text;
}

Text leftText(const Text& text, int count, const Where& where) {
    if (count < 0) raiseFailure(illegalFunctionCall, where);
    return text.substr(0, static_cast<std::size_t>(count));
}

Text midText(const Text& text, int start, int count, const Where& where) {
    if (start < 1 || count < 0) raiseFailure(illegalFunctionCall, where);
    if (static_cast<std::size_t>(start) > text.size()) return "";
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

int findText(const Text& text, const Text& pattern) {
    if (text.empty()) return 0;
    std::size_t at = text.find(pattern);
    return at == Text::npos ? 0 : static_cast<int>(at) + 1;
}

int compareText(const Text& a, const Text& b) {
    int c = a.compare(b);  // std::string compares bytes as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Text joinText(const Text& a, const Text& b, const Where& where) {
    if (a.size() + b.size() > textLimit) raiseFailure(illegalFunctionCall, where);
    return a + b;
}

int textLength(const Text& text) { return static_cast<int>(text.size()); }

Text dropLeadingBlanks(const Text& text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == Text::npos ? Text() : text.substr(first);
}

void setErrorTrap() {
    Runtime& rt = runtime();
    rt.trapArmed = true;
    rt.lastFailure = 0;
}

void clearErrorTrap(const Where& where) {
    Runtime& rt = runtime();
    if (rt.handlingFailure) failureReport(Failure{rt.lastFailure, addressOf(where)});
    rt.trapArmed = false;
    rt.lastFailure = 0;
}

void enterErrorHandler(const Failure& failure) {
    Runtime& rt = runtime();
    if (!rt.trapArmed || rt.handlingFailure) throw failure;
    rt.handlingFailure = true;
    rt.lastFailure = failure.number;
}

int lastFailure() { return runtime().lastFailure; }

void stopProgram(const Where& where) {
    printLine("");
    endWithReport("STOP", addressOf(where), true, 0);
}

void failureReport(const Failure& failure) {
    endWithReport(failureMessage(failure.number), failure.address, false, 255);
}

}  // namespace kel
