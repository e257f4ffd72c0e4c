/*
 * Keeps published files in a map by name and open ones in a table whose indexes are the handles.
 * put, and the close of a file opened for writing, publish a whole new byte string under a fresh
 * serial. A reader shares the string it found at the open, so a later replacement does not disturb
 * it. Written bytes gather in the handle's entry until close publishes them or discard drops them.
 * The operations return 0 or a failure number.
 */
#include "tests/support/memory_files.h"

#include <algorithm>
#include <cerrno>

#include "common/failure.h"
#include "host/file_failures.h"

namespace kel::test {

void MemoryFiles::put(const std::string& name, const std::string& bytes) {
    files_[name] = {std::make_shared<const std::string>(bytes), ++serial_};
}

const std::string* MemoryFiles::find(const std::string& name) const {
    auto file = files_.find(name);
    // Points into the stored bytes without sharing ownership: replacing the file may free them, so
    // use the result before the name is published again.
    return file == files_.end() ? nullptr : file->second.bytes.get();
}

std::vector<std::string> MemoryFiles::names() const {
    std::vector<std::string> found;
    for (const auto& [name, file] : files_) found.push_back(name);
    return found;
}

std::vector<std::string> MemoryFiles::unpublished() const {
    std::vector<std::string> found;
    for (const Open& open : open_) {
        if (open.used && open.mode == OpenMode::write) found.push_back(open.name);
    }
    return found;
}

MemoryFiles::Open* MemoryFiles::handleOf(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= open_.size()) return nullptr;
    Open& open = open_[static_cast<std::size_t>(handle)];
    return open.used ? &open : nullptr;
}

int MemoryFiles::open(const std::string& name, OpenMode mode, int& handle) {
    Open open;
    open.used = true;
    open.mode = mode;
    open.name = name;
    if (mode == OpenMode::read) {
        auto file = files_.find(name);
        if (file == files_.end()) return failureFor(ENOENT, FileStep::openRead);
        open.file = file->second;
    }
    // The lowest free slot is reused: with 0 and 1 open, closing 0 makes the next handle 0 again.
    // A missing file has returned before this, so it takes no slot.
    auto free = std::find_if(open_.begin(), open_.end(), [](const Open& o) { return !o.used; });
    // Growing the table may move its entries, so a pointer from handleOf must not be kept across
    // an open.
    if (free == open_.end()) free = open_.insert(open_.end(), Open{});
    *free = std::move(open);
    handle = static_cast<int>(free - open_.begin());
    return 0;
}

int MemoryFiles::read(int handle, char* buffer, std::size_t max, std::size_t& got) {
    got = 0;
    Open* open = handleOf(handle);
    if (!open) return badFileNameOrNumber;
    if (open->mode != OpenMode::read) return failureFor(EBADF, FileStep::read);
    const std::string& bytes = *open->file.bytes;
    // at never passes the size, so the subtraction cannot wrap. A 10-byte file read in fours gives
    // 4, 4, 2, then 0 with no failure, which marks the end.
    got = std::min(max, bytes.size() - open->at);
    std::copy_n(bytes.data() + open->at, got, buffer);
    open->at += got;
    return 0;
}

int MemoryFiles::write(int handle, const char* bytes, std::size_t count) {
    Open* open = handleOf(handle);
    if (!open) return badFileNameOrNumber;
    if (open->mode != OpenMode::write) return failureFor(EBADF, FileStep::write);
    open->written.append(bytes, count);
    return 0;
}

int MemoryFiles::size(int handle, std::int64_t& size) {
    Open* open = handleOf(handle);
    if (!open) return badFileNameOrNumber;
    size = static_cast<std::int64_t>(open->mode == OpenMode::read ? open->file.bytes->size()
                                                                  : open->written.size());
    return 0;
}

int MemoryFiles::identity(int handle, FileIdentity& identity) {
    Open* open = handleOf(handle);
    if (!open) return badFileNameOrNumber;
    // A file being written has no identity of its own until it appears.
    std::int64_t size = 0;
    this->size(handle, size);
    identity.device = 1;
    // Published serials start at 1, so a file still being written, with serial 0, never shares its
    // inode with a published one.
    identity.inode = open->file.serial;
    identity.size = size;
    identity.modifiedNanoseconds = static_cast<std::int64_t>(open->file.serial);
    return 0;
}

int MemoryFiles::close(int handle) {
    Open* open = handleOf(handle);
    // A handle that is not open closes without failure, so a second close publishes nothing.
    if (!open) return 0;
    if (open->mode == OpenMode::write) {
        files_[open->name] = {std::make_shared<const std::string>(std::move(open->written)),
                              ++serial_};
    }
    *open = Open{};
    return 0;
}

void MemoryFiles::discard(int handle) {
    if (Open* open = handleOf(handle)) *open = Open{};
}

void MemoryFiles::discardAll() {
    for (Open& open : open_) open = Open{};
}

}  // namespace kel::test
