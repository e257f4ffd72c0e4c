// Lines read from a channel's blocks, and where the channel stands in its file.
#include "common/textfile.h"

#include "common/channel.h"
#include "common/strings.h"

namespace kel {

std::size_t readBytes(Channel& channel, char* bytes, std::size_t max, const Where& where) {
    std::size_t got = 0;
    if (int failure = host().readFile(channel.handle, bytes, max, got))
        raiseFileFailure(failure, channel.path, true, where);
    channel.offset += static_cast<std::int64_t>(got);
    return got;
}

[[gnu::noinline]] bool readBlock(Channel& channel, const Where& where) {
    const std::size_t got = readBytes(channel, channel.buffer.data(), channel.buffer.size(), where);
    channel.count = got;
    channel.position = 0;
    if (got == 0) channel.moreData = false;
    return got > 0;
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

std::int64_t readPosition(int number, const Where& where) {
    const Channel& channel = readChannel(number, badFileMode, where);
    return channel.offset - static_cast<std::int64_t>(channel.count - channel.position);
}

bool readVerbatim(int number, const Where& where) {
    return readChannel(number, badFileMode, where).verbatim;
}

}  // namespace kel
