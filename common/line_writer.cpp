// Lines written to a channel's block, each ended by CR LF, and the block to the file.
#include "common/textfile.h"

#include "common/channel.h"

namespace kel {
namespace {

// A write that failed: the file is dropped, so that nothing half-written appears under
// its name.
[[noreturn]] void failWrite(int number, Channel& channel, int failure, const Where& where) {
    host().discardFile(channel.handle);
    Text path = std::move(channel.path);
    runtime().channels.remove(number);
    raiseFileFailure(failure, path, true, where);
}

}  // namespace

void flushChannel(int number, Channel& channel, const Where& where) {
    if (channel.position == 0) return;
    int failure = host().writeFile(channel.handle, channel.buffer.data(), channel.position);
    channel.position = 0;
    if (failure) failWrite(number, channel, failure, where);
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

}  // namespace kel
