// An open channel: the file it stands on, its mode and its block buffer; and the steps
// on it that the units of the text files share. Only those units include this header:
// everyone else calls common/textfile.h. The steps taken for every byte or line are
// inline here, so that each reader keeps them in its own loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/host.h"
#include "common/line_splitter.h"
#include "common/runtime.h"

namespace kel {

struct Channel {
    OpenMode mode = OpenMode::read;
    int handle = -1;
    Text name;  // the name as opened, folded for the already-open check
    Text path;  // the name as the program built it, for the diagnostic line
    std::vector<char> buffer;
    std::size_t count = 0;     // read: valid bytes in the buffer
    std::size_t position = 0;  // read: next unread byte; write: bytes waiting
    bool moreData = true;
    std::int64_t offset = 0;  // read: where in the file the buffer's bytes end
    bool verbatim = false;    // read: the last line read is its bytes as they stand
};

// The names (file_names.cpp).

// The name as the file system tells files apart: no drive, one kind of separator,
// letters in one case.
Text foldedName(const Text& name);
// Whether the name holds only what a file name may: no control code, no wildcard or
// other reserved sign, a colon only after a drive letter.
bool validName(const Text& name);

// The channel table (channel_table.cpp).

inline Channel* openChannel(int channel, const Where& where) {
    if (channel < 1 || channel > 255) raiseFailure(badFileNameOrNumber, where);
    Channel* open = runtime().channels.at(channel);
    if (!open) raiseFailure(badFileNameOrNumber, where);
    return open;
}

inline Channel& readChannel(int channel, int wrongModeFailure, const Where& where) {
    Channel* open = openChannel(channel, where);
    if (open->mode != OpenMode::read) raiseFileFailure(wrongModeFailure, open->path, false, where);
    return *open;
}

inline Channel& writeChannel(int number, const Where& where) {
    Channel* channel = openChannel(number, where);
    if (channel->mode != OpenMode::write)
        raiseFileFailure(badFileMode, channel->path, false, where);
    return *channel;
}

// Reading a channel's blocks (line_reader.cpp).

// Reads up to max bytes of a read channel's file into bytes; 0 when the file has ended.
std::size_t readBytes(Channel& channel, char* bytes, std::size_t max, const Where& where);
// Reads the next block into the buffer; false when the file has ended.
[[gnu::noinline]] bool readBlock(Channel& channel, const Where& where);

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
inline void giveBack(Channel& channel) { --channel.position; }

// Writing a channel's blocks (line_writer.cpp).

// Sends a write channel's waiting bytes to its file; a write that fails drops the file,
// so that nothing half-written appears under its name.
void flushChannel(int number, Channel& channel, const Where& where);

// Bytes onto a write channel's block, which goes to the file each time it is full.
inline void putBytes(int number, Channel* channel, const char* bytes, std::size_t count,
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

}  // namespace kel
