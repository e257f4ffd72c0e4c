// Lines and bytes taken straight from a read channel's block, and copied from it to a
// write channel, without a text for each line.
#include "common/textfile.h"

#include "common/channel.h"
#include "common/strings.h"

namespace kel {
namespace {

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

}  // namespace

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
