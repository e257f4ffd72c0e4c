// The numbered channels: opening one on a file, closing them, and what the file a
// channel stands on is and how long.
#include "common/textfile.h"

#include <memory>

#include "common/channel.h"

namespace kel {
namespace {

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
        if (other->name == folded && (mode == OpenMode::write || other->mode == OpenMode::write)) {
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

}  // namespace kel
