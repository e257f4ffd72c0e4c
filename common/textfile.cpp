#include "common/textfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "common/channel.h"
#include "common/line_splitter.h"
#include "common/strings.h"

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
            case '*':
            case '?':
            case '"':
            case '+':
            case ',':
            case ';':
            case '<':
            case '=':
            case '>':
            case '[':
            case ']':
            case '|': return false;
            case ':':
                if (!(i == 1 && std::isalpha(static_cast<unsigned char>(name[0])))) return false;
                break;
            default: break;
        }
    }
    return true;
}

Channel* openChannel(int channel, const Where& where) {
    if (channel < 1 || channel > 255) raiseFailure(badFileNameOrNumber, where);
    Channel* open = runtime().channels.at(channel);
    if (!open) raiseFailure(badFileNameOrNumber, where);
    return open;
}

Channel& readChannel(int channel, int wrongModeFailure, const Where& where) {
    Channel* open = openChannel(channel, where);
    if (open->mode != OpenMode::read) raiseFileFailure(wrongModeFailure, open->path, false, where);
    return *open;
}

// Reads up to max bytes of a read channel's file into bytes; 0 when the file has ended.
std::size_t readBytes(Channel& channel, char* bytes, std::size_t max, const Where& where) {
    std::size_t got = 0;
    if (int failure = host().readFile(channel.handle, bytes, max, got))
        raiseFileFailure(failure, channel.path, true, where);
    channel.offset += static_cast<std::int64_t>(got);
    return got;
}

// Reads the next block into the buffer; false when the file has ended.
[[gnu::noinline]] bool readBlock(Channel& channel, const Where& where) {
    const std::size_t got = readBytes(channel, channel.buffer.data(), channel.buffer.size(), where);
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
    unsigned char byte = static_cast<unsigned char>(channel.buffer[channel.position]);
    if (byte == endOfFileMark) {
        channel.moreData = false;  // the channel stays at the mark
        return -1;
    }
    ++channel.position;
    return byte;
}

// Gives back the byte just taken; the next takeByte delivers it again.
void giveBack(Channel& channel) { --channel.position; }

// Takes the next byte when it is this one: the line feed after a field's carriage
// return, or the carriage return after a line feed inside it. NUL bytes before it are
// dropped and stand between nothing.
void takeIfNext(Channel& channel, int byte, const Where& where) {
    int next;
    do next = takeByte(channel, where);
    while (next == 0);
    if (next >= 0 && next != byte) giveBack(channel);
}

void appendByte(Text& text, int byte, const Where& where) {
    if (text.size() >= textLimit) raiseFailure(illegalFunctionCall, where);
    text += static_cast<char>(byte);
}

// A write that failed: the file is dropped, so that nothing half-written appears under
// its name.
[[noreturn]] void failWrite(int number, Channel& channel, int failure, const Where& where) {
    host().discardFile(channel.handle);
    Text path = std::move(channel.path);
    runtime().channels.remove(number);
    raiseFileFailure(failure, path, true, where);
}

// Sends a write channel's waiting bytes to its file.
void flushChannel(int number, Channel& channel, const Where& where) {
    if (channel.position == 0) return;
    int failure = host().writeFile(channel.handle, channel.buffer.data(), channel.position);
    channel.position = 0;
    if (failure) failWrite(number, channel, failure, where);
}

// Bytes onto a write channel's block, which goes to the file each time it is full.
void putBytes(int number, Channel* channel, const char* bytes, std::size_t count,
              const Where& where) {
    if (channel->buffer.size() - channel->position > count) {
        // The usual case: the bytes fit the block with room to spare.
        std::memcpy(channel->buffer.data() + channel->position, bytes, count);
        channel->position += count;
        return;
    }
    while (count > 0) {
        std::size_t room = channel->buffer.size() - channel->position;
        std::size_t take = std::min(room, count);
        std::memcpy(channel->buffer.data() + channel->position, bytes, take);
        channel->position += take;
        bytes += take;
        count -= take;
        if (channel->position == channel->buffer.size()) flushChannel(number, *channel, where);
    }
}

// count lines of the same text, each with its CR LF: in one piece when they are short.
void putLines(int number, Channel* channel, int count, std::string_view text, const Where& where) {
    char lines[64];
    std::size_t size = 0;
    for (int i = 0; i < count; ++i) {
        if (size + text.size() + 2 > sizeof lines) {
            putBytes(number, channel, lines, size, where);
            size = 0;
        }
        if (text.size() + 2 > sizeof lines) {
            putBytes(number, channel, text.data(), text.size(), where);
            putBytes(number, channel, "\r\n", 2, where);
            continue;
        }
        std::memcpy(lines + size, text.data(), text.size());
        std::memcpy(lines + size + text.size(), "\r\n", 2);
        size += text.size() + 2;
    }
    putBytes(number, channel, lines, size, where);
}

Channel& writeChannel(int number, const Where& where) {
    Channel* channel = openChannel(number, where);
    if (channel->mode != OpenMode::write)
        raiseFileFailure(badFileMode, channel->path, false, where);
    return *channel;
}

void closeChannel(int number, bool publish, const Where& where) {
    Channels& channels = runtime().channels;
    Channel* open = channels.at(number);
    if (!open) return;
    Channel& channel = *open;
    if (channel.mode == OpenMode::write && publish) {
        flushChannel(number, channel, where);
        if (!channels.at(number)) return;
        int failure = host().closeFile(channel.handle);
        Text path = std::move(channel.path);
        channels.remove(number);
        if (failure) raiseFileFailure(failure, path, true, where);
        return;
    }
    if (channel.mode == OpenMode::write)
        host().discardFile(channel.handle);
    else
        host().closeFile(channel.handle);
    channels.remove(number);
}

// A field from just after its opening quote: everything up to the closing quote, blanks
// at either end included; then blanks (and NUL bytes), and a comma or a line end, are
// passed over.
Text quotedField(Channel& channel, const Where& where) {
    Text field;
    int c;
    for (;;) {
        c = takeByte(channel, where);
        if (c < 0 || c == '"') break;
        if (c != 0) appendByte(field, c, where);
    }
    if (c == '"') {
        do {
            c = takeByte(channel, where);
        } while (c == ' ' || c == 0);
        if (c == '\r') {
            takeIfNext(channel, '\n', where);
        } else if (c >= 0 && c != ',') {
            giveBack(channel);
        }
    }
    return field;
}

// A field from its first character c up to a comma or a carriage return, without its
// leading blanks, tabs and line feeds and its trailing blanks; a quote that it then
// begins with takes what it holds.
Text unquotedField(Channel& channel, int c, const Where& where) {
    Text field;
    for (;;) {
        if (c < 0 || c == ',') break;
        if (c == '\r') {
            takeIfNext(channel, '\n', where);
            break;
        }
        if (c == '\n') {
            // A line feed is dropped, and a carriage return right after it too.
            takeIfNext(channel, '\r', where);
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

// Closes every open channel in number order; from a copy of the list of open ones, which
// each close changes.
void closeOpenChannels(bool publish, const Where& where) {
    const std::vector<int> open = runtime().channels.open();
    for (int number : open) closeChannel(number, publish, where);
}

}  // namespace

void endAllChannels(bool publish) { closeOpenChannels(publish, Where::current()); }

void openFile(const Text& name, int channel, OpenMode mode, const Where& where) {
    if (channel < 1 || channel > 255 || name.empty()) raiseFailure(badFileNameOrNumber, where);
    if (!validName(name)) raiseFileFailure(badFileName, name, false, where);
    Runtime& rt = runtime();
    if (rt.channels.at(channel)) raiseFileFailure(fileAlreadyOpen, name, false, where);
    Text folded = foldedName(name);
    for (int number : rt.channels.open()) {
        const Channel* other = rt.channels.at(number);
        if (other->name == folded &&
            (mode == OpenMode::write || other->mode == OpenMode::write)) {
            raiseFileFailure(fileAlreadyOpen, name, false, where);
        }
    }
    int handle = -1;
    if (int failure = host().openFile(name, mode, handle))
        raiseFileFailure(failure, name, true, where);
    auto open = std::make_unique<Channel>();
    open->mode = mode;
    open->handle = handle;
    open->name = folded;
    open->path = name;
    open->buffer.resize(std::max<std::size_t>(1, host().blockSize()));
    rt.channels.put(channel, std::move(open));
}

void closeFile(int channel, const Where& where) {
    if (channel < 1 || channel > 255) raiseFailure(badFileNameOrNumber, where);
    closeChannel(channel, true, where);
}

void closeAllFiles(const Where& where) { closeOpenChannels(true, where); }

Text readField(int number, const Where& where) {
    Channel& channel = readChannel(number, inputPastEndOfFile, where);
    int c;
    do {
        c = takeByte(channel, where);
    } while (c == ' ');
    if (c < 0) raiseFileFailure(inputPastEndOfFile, channel.path, false, where);
    return c == '"' ? quotedField(channel, where) : unquotedField(channel, c, where);
}

void readLine(int number, Text& line, const Where& where) {
    Channel& channel = readChannel(number, inputPastEndOfFile, where);
    if (takeByte(channel, where) < 0)
        raiseFileFailure(inputPastEndOfFile, channel.path, false, where);
    giveBack(channel);
    line.clear();
    channel.verbatim = false;
    LineSplit state;
    std::size_t taken = 0;  // bytes of the file that the line took, its line end included
    while (fillBuffer(channel, where)) {
        const char* buffer = channel.buffer.data();
        const char* from = buffer + channel.position;
        LineScan scan = splitLine(from, buffer + channel.count, state, line, textLimit);
        channel.position = static_cast<std::size_t>(scan.next - buffer);
        taken += static_cast<std::size_t>(scan.next - from);
        if (scan.stop == LineStop::lineEnd) {
            // Nothing dropped and two bytes more than the text: the line ended with CR LF.
            channel.verbatim = !state.dropped && taken == line.size() + 2;
            break;
        }
        if (scan.stop == LineStop::moreBytes) continue;
        if (scan.stop == LineStop::tooLong)
            raiseFileFailure(illegalFunctionCall, channel.path, false, where);
        channel.moreData = false;  // the end-of-file mark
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
    if (int failure = host().fileSize(channel->handle, size))
        raiseFileFailure(failure, channel->path, true, where);
    return static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX));
}

FileIdentity fileIdentity(int number, const Where& where) {
    Channel* channel = openChannel(number, where);
    FileIdentity identity;
    if (int failure = host().fileIdentity(channel->handle, identity)) raiseFailure(failure, where);
    return identity;
}

void expectSameFile(int number, const FileIdentity& earlier, const Where& where) {
    const FileIdentity now = fileIdentity(number, where);
    if (now == earlier) return;
    const bool another = now.device != earlier.device || now.inode != earlier.inode;
    raiseFileRefusal(permissionDenied, openChannel(number, where)->path,
                     another ? "another file since this run first read it"
                             : "changed since this run first read it",
                     where);
}

void writeLine(int number, const Text& text, const Where& where) {
    Channel* channel = &writeChannel(number, where);
    if (channel->buffer.size() - channel->position > text.size() + 2) {
        // The usual case: the line and its end fit the block with room to spare.
        char* to = channel->buffer.data() + channel->position;
        std::memcpy(to, text.data(), text.size());
        std::memcpy(to + text.size(), "\r\n", 2);
        channel->position += text.size() + 2;
        return;
    }
    putBytes(number, channel, text.data(), text.size(), where);
    putBytes(number, channel, "\r\n", 2, where);
}

std::int64_t readPosition(int number, const Where& where) {
    const Channel& channel = readChannel(number, badFileMode, where);
    return channel.offset - static_cast<std::int64_t>(channel.count - channel.position);
}

bool readVerbatim(int number, const Where& where) {
    return readChannel(number, badFileMode, where).verbatim;
}

void copyBytes(int from, int to, std::int64_t end, const Where& where) {
    Channel* target = &writeChannel(to, where);
    Channel& source = readChannel(from, inputPastEndOfFile, where);
    std::int64_t left = end - readPosition(from, where);
    if (left > 0 && source.moreData) {
        // What stands in the block already; then the file is read straight into the
        // write channel's block, which goes to its file each time it is full.
        std::size_t inBlock =
            std::min<std::size_t>(static_cast<std::size_t>(left), source.count - source.position);
        putBytes(to, target, source.buffer.data() + source.position, inBlock, where);
        left -= static_cast<std::int64_t>(inBlock);
        while (left > 0) {
            const std::size_t room = std::min<std::size_t>(
                static_cast<std::size_t>(left), target->buffer.size() - target->position);
            const std::size_t got =
                readBytes(source, target->buffer.data() + target->position, room, where);
            if (got == 0) break;
            target->position += got;
            left -= static_cast<std::int64_t>(got);
            if (target->position == target->buffer.size()) flushChannel(to, *target, where);
        }
    }
    source.position = source.count;
    source.moreData = false;
}

std::string_view takeLines(int number, LineVisitor visit, const Where& where) {
    Channel& channel = readChannel(number, inputPastEndOfFile, where);
    if (!channel.moreData) return {};
    const char* const start = channel.buffer.data() + channel.position;
    const char* const end = channel.buffer.data() + channel.count;
    const char* p = start;
    PlainLines lines(start, end);
    while (p < end) {
        const char* text = lines.textEnd(p);
        if (!text || static_cast<std::size_t>(text - p) > textLimit) break;
        if (!visit(std::string_view(p, static_cast<std::size_t>(text - p)))) break;
        p = text + 2;
    }
    channel.position = static_cast<std::size_t>(p - channel.buffer.data());
    return {start, static_cast<std::size_t>(p - start)};
}

void copyLines(int from, int to, LineCopier copy, const Where& where) {
    Channel* target = &writeChannel(to, where);
    Channel& source = readChannel(from, inputPastEndOfFile, where);
    if (!source.moreData) return;
    const char* const data = source.buffer.data();
    const char* const end = data + source.count;
    const char* p = data + source.position;
    const char* run = p;  // the lines from here to p go over as they stand
    PlainLines lines(p, end);
    while (p < end) {
        const char* text = lines.textEnd(p);
        if (!text || static_cast<std::size_t>(text - p) > textLimit) break;
        LineCopy what = copy(std::string_view(p, static_cast<std::size_t>(text - p)));
        if (what.action == LineCopy::Action::stop) break;
        if (what.action == LineCopy::Action::drop || what.count > 0) {
            source.position = static_cast<std::size_t>(p - data);
            putBytes(to, target, run, static_cast<std::size_t>(p - run), where);
            putLines(to, target, what.count, what.before, where);
            run = what.action == LineCopy::Action::drop ? text + 2 : p;
        }
        p = text + 2;
    }
    source.position = static_cast<std::size_t>(p - data);
    putBytes(to, target, run, static_cast<std::size_t>(p - run), where);
}

}  // namespace kel
